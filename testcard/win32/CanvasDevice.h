// What a canvas draws through on Windows: a GDI device context, which the canvas's owner keeps
// alive, and the font the canvas has selected into it.
#pragma once

#include "core/win32/Windows.h"
#include "testcard/win32/GdiHandles.h"
#include "testcard/win32/GdiSelection.h"

namespace zv {

struct CanvasDevice {
  HDC dc = nullptr;
  // Declared in this order so that the font is put out of the context before it is deleted.
  GdiFont font;
  GdiSelection fontSelection;
};

}  // namespace zv
