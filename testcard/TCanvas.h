// The drawing context of a TBitmap: filled rectangles and opaque text, with the pixel
// conventions the test card is laid out in.
#pragma once

#include <string_view>

#include "testcard/Color.h"

namespace zv {

// What a canvas draws through: each system's drawing code defines it (a Cairo context, a GDI
// device context).
struct CanvasDevice;

class TCanvas {
 public:
  // The canvas draws through `device`, which its owner (a TBitmap) keeps alive.
  explicit TCanvas(CanvasDevice& device);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The outline colour (1 pixel wide) and the fill colour of the shapes.
  void SelectPen(Color pen) { pen_ = pen; }
  void SelectBrush(Color brush) { brush_ = brush; }
  [[nodiscard]] Color Pen() const { return pen_; }
  [[nodiscard]] Color Brush() const { return brush_; }

  // Selects the font by family name, with its em in pixels.
  void SetFont(std::string_view family, double emPx);

  // Fills the pixels left <= x < right, top <= y < bottom with the brush, outlined with the pen.
  // Whatever lies outside the surface is clipped.
  void Rectangle(int left, int top, int right, int bottom);

  // Opaque text: the cell from (x, y), as wide as the text's advance and as high as the font's
  // ascent plus descent, is filled with the text background, then the glyphs are drawn in the
  // text colour with (x, y) as the top-left corner of the cell.
  void SetTextColor(Color color) { textColor_ = color; }
  void SetTextBackground(Color color) { textBackground_ = color; }
  void TextOut(int x, int y, std::string_view text);

  // The advance width of `text` in whole pixels in the current font.
  [[nodiscard]] int TextWidth(std::string_view text) const;

  // The current font's ascent (from the top of a text's cell to its baseline) and the height of
  // the cell, in pixels.
  [[nodiscard]] double AscentPx() const { return ascentPx_; }
  [[nodiscard]] int CellHeightPx() const { return cellHeightPx_; }

  // The system's device the canvas draws through, for shapes the canvas does not draw itself,
  // drawn with the system's own calls in the canvas's pen and brush.
  [[nodiscard]] CanvasDevice& Device() { return device_; }

 private:
  // Reads the ascent and cell height of the font now selected.
  void UpdateFontMetrics();

  CanvasDevice& device_;
  double ascentPx_ = 0.0;
  int cellHeightPx_ = 0;
  Color pen_ = kBlack;
  Color brush_ = kWhite;
  Color textColor_ = kBlack;
  Color textBackground_ = kWhite;
};

}  // namespace zv
