// The card's texts: a line of glyphs from the atlas on a filled cell, laid out once per frame and
// drawn into any window of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "testcard/CardScene.h"
#include "testcard/GreyWindow.h"

namespace zv {

class GlyphAtlas;

// The advance width of `text` in `atlas`'s font, the sum of its glyphs' whole-pixel advances.
int TextWidthPx(const GlyphAtlas& atlas, std::string_view text);

// `text` (at most PlacedText's room; longer text is cut) in `atlas`'s font, which must outlive
// the result, with its cell's top-left corner at (x, y), and the pixels it can change.
PlacedText PlaceText(const GlyphAtlas& atlas, std::string_view text, int x, int y, std::uint8_t ink,
                     std::uint8_t background);

// Every pixel whose value can differ between `before` drawn and `after` drawn over the same
// pixels. Texts that start at the same place and share their first glyphs draw those the same,
// so only the glyphs after them and the cells from there on count.
PixelBox ChangedReach(const PlacedText& before, const PlacedText& after);

// Draws the part of `text` inside the window: fills the cell (as wide as the advance, as high as
// the font's ascent plus descent) with the background, then lays each glyph's coverage a over
// what is there: (a * ink + (255 - a) * grey + 127) / 255. Glyphs follow one another by their
// advances with no kerning, on the baseline the ascent below the cell's top.
void RenderText(const PlacedText& text, const GreyWindow& window);

}  // namespace zv
