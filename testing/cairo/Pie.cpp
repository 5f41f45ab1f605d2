#include "testing/Pie.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "testcard/cairo/CairoDrawing.h"
#include "testcard/cairo/CanvasDevice.h"

namespace zv::test {

// Drawn with the canvas's context as it is set up, without anti-aliasing, as its rectangles are.
void DrawPie(TCanvas& canvas, int left, int top, int right, int bottom, int startX, int startY,
             int endX, int endY) {
  cairo_t* const context = canvas.Device().context;
  const double radiusX = (right - left) / 2.0;
  const double radiusY = (bottom - top) / 2.0;
  if (radiusX <= 0.0 || radiusY <= 0.0) return;
  const double centreX = left + radiusX;
  const double centreY = top + radiusY;

  // The angles are taken on the unit circle that the ellipse is scaled from, so each ray meets
  // the arc where it meets the ellipse. With y pointing down, growing angles turn clockwise on
  // the screen, so the counter-clockwise sweep is Cairo's negative arc.
  const double startAngle = std::atan2((startY - centreY) / radiusY, (startX - centreX) / radiusX);
  double endAngle = std::atan2((endY - centreY) / radiusY, (endX - centreX) / radiusX);
  // Both points on one ray make the whole ellipse, not an empty sector.
  if (endAngle == startAngle) endAngle -= 2.0 * std::numbers::pi;

  cairo_new_path(context);
  cairo_save(context);
  cairo_translate(context, centreX, centreY);
  cairo_scale(context, radiusX, radiusY);
  cairo_move_to(context, 0.0, 0.0);
  cairo_arc_negative(context, 0.0, 0.0, 1.0, startAngle, endAngle);
  cairo_close_path(context);
  // Back to pixel units, so the outline is one pixel wide however the ellipse was scaled.
  cairo_restore(context);

  SetSource(context, canvas.Brush());
  cairo_fill_preserve(context);
  SetSource(context, canvas.Pen());
  cairo_set_line_width(context, 1.0);
  cairo_stroke(context);
  CheckStatus(context);
}

}  // namespace zv::test
