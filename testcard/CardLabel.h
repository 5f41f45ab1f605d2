// Where a camera's label goes on the card: one more line of text, in the top-left corner, as
// the clock is in the top-right. Its cell's left edge keeps the frame number's margin from the
// left side and its top the clock's margin from the top, in the card's font at the card's em,
// and it is drawn in the opposite of the top-left quarter's shade on a cell of that shade (white
// on black), as the rate is on its quarter.
//
// A label is never wrapped: characters are dropped from its end until everything it can change
// (its cell and its glyphs' ink) ends at least one scaled margin (10 pixels at 640 x 400)
// before the frame's middle and before the disc's leftmost pixel in the rows a label can reach.
// So it hides neither the disc, the clock, the quadrants' edges nor the other texts, at any
// size, and every label of a size lies within one box (LabelBound), which the encoder keeps a
// field for.
#pragma once

#include <string_view>

#include "testcard/CardScene.h"
#include "testcard/GreyWindow.h"

namespace zv {

class CardGeometry;

// Every pixel a label can change at the geometry's size, whatever its text: from its cell's
// left edge, less the furthest any glyph's ink reaches left of its pen, to the cut limit (the
// box's right edge), over the rows of the cell and of every glyph's ink.
PixelBox LabelBound(const CardGeometry& geometry);

// `text` placed as the label, cut as above and at PlacedText's 24 characters; nothing (length
// 0) for an empty text or one of which not even the first character fits. Characters outside
// printable ASCII draw nothing (GlyphAtlas::At).
PlacedText PlaceLabel(const CardGeometry& geometry, std::string_view text);

}  // namespace zv
