#include "testcard/GlyphAtlas.h"

#include <algorithm>
#include <string>

#include "core/Constants.h"
#include "core/Error.h"
#include "testcard/GlyphRasterizer.h"

namespace zv {

namespace {

// The square each glyph is rendered on, with the pen placed so that any glyph of the font lies
// well inside it: for the card's 40-pixel font a square of 128 with the pen at (32, 80), and for
// other sizes the same in proportion, never smaller.
struct Scratch {
  int sizePx;
  int penX;
  int penY;
};

Scratch ScratchFor(int emPx) {
  return {std::max(128, 16 * emPx / 5), std::max(32, 4 * emPx / 5), std::max(80, 2 * emPx)};
}

}  // namespace

const GlyphAtlas::Glyph& GlyphAtlas::At(char c) const {
  const auto index = static_cast<unsigned char>(c);
  // Entry 0 (NUL) is never filled, so it stands for every character the atlas lacks.
  return glyphs_[index < glyphs_.size() ? index : 0];
}

GlyphAtlas::GlyphAtlas(int emPx) {
  const Scratch scratch = ScratchFor(emPx);
  GlyphRasterizer rasterizer(kCardFontFamily, emPx, scratch.sizePx);
  ascentPx_ = rasterizer.AscentPx();
  cellHeightPx_ = rasterizer.CellHeightPx();

  // Each glyph is rendered alone on a cleared square, so adding characters changes none of
  // the others.
  for (char c = kFirstCharacter; c <= kLastCharacter; ++c) {
    const int advancePx = rasterizer.Render(c, scratch.penX, scratch.penY);
    const std::uint8_t* pixels = rasterizer.Coverage();
    const int stride = rasterizer.Stride();

    // The box of the pixels with any coverage.
    PixelBox ink{scratch.sizePx, scratch.sizePx, 0, 0};
    for (int y = 0; y < scratch.sizePx; ++y) {
      for (int x = 0; x < scratch.sizePx; ++x) {
        if (pixels[y * stride + x] == 0) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
    }
    Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
    glyph.advancePx = advancePx;
    glyph.maskOffset = masks_.size();
    if (ink.Empty()) continue;
    if (ink.left == 0 || ink.top == 0 || ink.right == scratch.sizePx ||
        ink.bottom == scratch.sizePx) {
      throw Exception(std::string("glyph '") + c + "' does not fit its surface");
    }
    for (int y = ink.top; y < ink.bottom; ++y) {
      masks_.insert(masks_.end(), pixels + y * stride + ink.left, pixels + y * stride + ink.right);
    }
    glyph.ink = {ink.left - scratch.penX, ink.top - scratch.penY, ink.right - scratch.penX,
                 ink.bottom - scratch.penY};
  }
}

}  // namespace zv
