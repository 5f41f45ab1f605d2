// What a canvas draws through on Cairo: a context, which the canvas's owner keeps alive.
#pragma once

#include <cairo.h>

namespace zv {

struct CanvasDevice {
  cairo_t* context = nullptr;
};

}  // namespace zv
