// The owners of Cairo's reference-counted handles.
#pragma once

#include <cairo.h>

#include "core/UniqueHandle.h"

namespace zv {

using CairoSurface = UniqueHandle<PointerHandleTraits<cairo_surface_t*, cairo_surface_destroy>>;
using CairoContext = UniqueHandle<PointerHandleTraits<cairo_t*, cairo_destroy>>;

}  // namespace zv
