// What drawing on a GDI device context needs besides GDI's own calls: a failed call as an
// exception, the canvas's colours as GDI's, and the pen and brush of one shape.
#pragma once

#include <string>

#include "core/Error.h"
#include "core/win32/Windows.h"
#include "testcard/Color.h"
#include "testcard/win32/GdiHandles.h"
#include "testcard/win32/GdiSelection.h"

namespace zv {

// Throws Exception naming the GDI call `call` unless it succeeded.
inline void CheckGdi(bool ok, const char* call) {
  if (!ok) throw Exception(std::string("GDI: ") + call);
}

inline COLORREF ToColorRef(Color color) { return RGB(color.r, color.g, color.b); }

// The pen and brush of one shape, selected into the context while the shape is drawn.
class ShapeTools {
 public:
  ShapeTools(HDC dc, Color pen, Color brush)
      : pen_(MakePen(pen)),
        brush_(MakeBrush(brush)),
        penSelection_(dc, pen_.Get()),
        brushSelection_(dc, brush_.Get()) {}

 private:
  static GdiPen MakePen(Color color) {
    GdiPen pen(CreatePen(PS_SOLID, 1, ToColorRef(color)));
    CheckGdi(pen.Get() != nullptr, "CreatePen");
    return pen;
  }

  static GdiBrush MakeBrush(Color color) {
    GdiBrush brush(CreateSolidBrush(ToColorRef(color)));
    CheckGdi(brush.Get() != nullptr, "CreateSolidBrush");
    return brush;
  }

  GdiPen pen_;
  GdiBrush brush_;
  GdiSelection penSelection_;
  GdiSelection brushSelection_;
};

}  // namespace zv
