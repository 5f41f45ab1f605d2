#include "testing/Pie.h"

#include "core/win32/Windows.h"
#include "testcard/win32/CanvasDevice.h"
#include "testcard/win32/GdiDrawing.h"

namespace zv::test {

void DrawPie(TCanvas& canvas, int left, int top, int right, int bottom, int startX, int startY,
             int endX, int endY) {
  if (right <= left || bottom <= top) return;
  const HDC dc = canvas.Device().dc;
  // GDI's pie runs in the context's arc direction, which the wedge takes counter-clockwise.
  SetArcDirection(dc, AD_COUNTERCLOCKWISE);
  const ShapeTools tools(dc, canvas.Pen(), canvas.Brush());
  CheckGdi(::Pie(dc, left, top, right, bottom, startX, startY, endX, endY) != FALSE, "Pie");
}

}  // namespace zv::test
