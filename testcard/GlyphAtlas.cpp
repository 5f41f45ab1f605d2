#include "testcard/GlyphAtlas.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/Constants.h"
#include "core/Error.h"
#include "testcard/GlyphRasterizer.h"

namespace zv {

namespace {

// Every character the card's texts use: the numbers, and the rate's units.
constexpr std::string_view kCardCharacters = "0123456789- octes/KbMG";

// The surface each glyph is rendered on, with the pen placed so that any glyph of the card's
// 40-pixel font lies well inside it.
constexpr int kScratchSizePx = 128;
constexpr int kPenX = 32;
constexpr int kPenY = 80;

}  // namespace

const GlyphAtlas& GlyphAtlas::Instance() {
  // Made once, under the guard C++ gives a function's static; afterwards only read. It is
  // never destroyed: stream workers run detached and may still draw a frame while the process
  // exits and destroys its statics.
  static const GlyphAtlas* const atlas = new GlyphAtlas();
  return *atlas;
}

const GlyphAtlas::Glyph& GlyphAtlas::At(char c) const {
  const auto index = static_cast<unsigned char>(c);
  // Entry 0 (NUL) is never filled, so it stands for every character the atlas lacks.
  return glyphs_[index < glyphs_.size() ? index : 0];
}

GlyphAtlas::GlyphAtlas() {
  GlyphRasterizer rasterizer(kCardFontFamily, kCardFontEmPx, kScratchSizePx);
  ascentPx_ = rasterizer.AscentPx();
  cellHeightPx_ = rasterizer.CellHeightPx();

  for (const char c : kCardCharacters) {
    const int advancePx = rasterizer.Render(c, kPenX, kPenY);
    const std::uint8_t* pixels = rasterizer.Coverage();
    const int stride = rasterizer.Stride();

    // The box of the pixels with any coverage.
    PixelBox ink{kScratchSizePx, kScratchSizePx, 0, 0};
    for (int y = 0; y < kScratchSizePx; ++y) {
      for (int x = 0; x < kScratchSizePx; ++x) {
        if (pixels[y * stride + x] == 0) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
    }
    Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
    glyph.advancePx = advancePx;
    glyph.maskOffset = masks_.size();
    if (ink.Empty()) continue;
    if (ink.left == 0 || ink.top == 0 || ink.right == kScratchSizePx ||
        ink.bottom == kScratchSizePx) {
      throw Exception(std::string("glyph '") + c + "' does not fit its surface");
    }
    for (int y = ink.top; y < ink.bottom; ++y) {
      masks_.insert(masks_.end(), pixels + y * stride + ink.left, pixels + y * stride + ink.right);
    }
    glyph.ink = {ink.left - kPenX, ink.top - kPenY, ink.right - kPenX, ink.bottom - kPenY};
  }
}

}  // namespace zv
