// The glyphs of the card's texts, rendered once by the system's text engine in the card's font
// and kept as 8-bit coverage masks, so that a frame's texts are drawn without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "testcard/GreyWindow.h"

namespace zv {

// Every character the card's own texts use: the numbers, and the rate's units. The places of
// those texts' fields are worked out from these glyphs alone, so that a label's characters,
// which the atlas holds too, change nothing of the card without a label.
inline constexpr std::string_view kCardTextCharacters = "0123456789- octes/KbMG";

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

  // The characters the atlas holds: every printable ASCII character, so that a label can use
  // any of them.
  static constexpr char kFirstCharacter = ' ';
  static constexpr char kLastCharacter = '~';

  // The glyph of `c`. Any character outside kFirstCharacter to kLastCharacter (control
  // characters, bytes of non-ASCII text) has neither ink nor advance, and so draws nothing.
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
