// Renders single characters of one font, each alone, into coverage masks: what the card's glyph
// atlas is made from. Each system renders with its own text engine (Cairo on Linux, GDI on
// Windows), anti-aliased in grey.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace zv {

class GlyphRasterizer {
 public:
  // The font `family` with its em `emPx` pixels high, rendered onto a square of `sizePx`
  // pixels. Throws Exception if the system cannot make the font or the surface.
  GlyphRasterizer(std::string_view family, double emPx, int sizePx);
  ~GlyphRasterizer();
  GlyphRasterizer(const GlyphRasterizer&) = delete;
  GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

  // From the top of a text's cell to its baseline, and the cell's height, in whole pixels.
  [[nodiscard]] int AscentPx() const { return ascentPx_; }
  [[nodiscard]] int CellHeightPx() const { return cellHeightPx_; }

  // Clears the square and renders `c` with the pen on the baseline at (penX, penY); returns its
  // advance width in whole pixels. Throws Exception if the system fails to render it.
  int Render(char c, int penX, int penY);

  // The square's coverage after Render: one byte a pixel, 0 for none to 255 for full, rows
  // Stride() bytes apart from the top.
  [[nodiscard]] const std::uint8_t* Coverage() const;
  [[nodiscard]] int Stride() const;

 private:
  // The system's font and surface, defined by each system's code.
  struct Engine;

  std::unique_ptr<Engine> engine_;
  int ascentPx_ = 0;
  int cellHeightPx_ = 0;
};

}  // namespace zv
