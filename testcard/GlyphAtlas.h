// The glyphs of the card's texts, rendered once by the system's text engine in the card's font
// and kept as 8-bit coverage masks, so that a frame's texts are drawn without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "testcard/GreyWindow.h"

namespace zv {

class GlyphAtlas {
 public:
  struct Glyph {
    int advancePx = 0;
    // Where the glyph's coverage lies, relative to the pen on the baseline; empty without ink.
    PixelBox ink;
    // Where its coverage starts in the atlas: rows of ink.right - ink.left bytes, top first.
    std::size_t maskOffset = 0;
  };

  // The card's font with an em of `emPx` pixels, rendered by the system's text engine. Never
  // changed afterwards, so every thread reads it without a lock (CardGeometry holds one per
  // size). Throws Exception if the font cannot be rendered.
  explicit GlyphAtlas(int emPx);

  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph of `c`. The atlas holds the digits, '-', ' ' and the letters of the rate units;
  // any other character has neither ink nor advance.
  [[nodiscard]] const Glyph& At(char c) const;
  [[nodiscard]] const std::uint8_t* Mask(const Glyph& glyph) const {
    return masks_.data() + glyph.maskOffset;
  }

  // From the top of a text's cell to its baseline, and the cell's height, in whole pixels.
  [[nodiscard]] int AscentPx() const { return ascentPx_; }
  [[nodiscard]] int CellHeightPx() const { return cellHeightPx_; }

 private:
  std::array<Glyph, 128> glyphs_{};
  std::vector<std::uint8_t> masks_;
  int ascentPx_ = 0;
  int cellHeightPx_ = 0;
};

}  // namespace zv
