#include "testcard/CardLabel.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "testcard/CardGeometry.h"
#include "testcard/OpaqueText.h"
#include "testcard/Quadrants.h"

namespace zv {

namespace {

// What the label keeps clear of the frame's middle and of the disc, at 640 x 400: the margin
// the texts keep from the frame's sides.
constexpr int kDesignLabelGapPx = 10;

// PlacedText holds this many characters; a longer label is cut there before anything else.
constexpr std::size_t kLabelCapacityChars = std::tuple_size_v<decltype(PlacedText::chars)>;

constexpr std::uint8_t kWhiteGrey = 255;

}  // namespace

PixelBox LabelBound(const CardGeometry& geometry) {
  const CardPlaces& places = geometry.Places();
  const GlyphAtlas& atlas = geometry.Atlas();
  // How far any glyph's ink reaches left of its pen, above the cell's top and below its bottom.
  int overLeft = 0;
  int top = 0;
  int bottom = atlas.CellHeightPx();
  for (char c = GlyphAtlas::kFirstCharacter; c <= GlyphAtlas::kLastCharacter; ++c) {
    const GlyphAtlas::Glyph& glyph = atlas.At(c);
    if (glyph.ink.Empty()) continue;
    overLeft = std::max(overLeft, -glyph.ink.left);
    top = std::min(top, atlas.AscentPx() + glyph.ink.top);
    bottom = std::max(bottom, atlas.AscentPx() + glyph.ink.bottom);
  }
  const int rowsTop = places.clockY + top;
  const int rowsBottom = places.clockY + bottom;

  // The disc's leftmost pixel in those rows, exactly: every pixel it paints lies within its
  // outline's outer columns of the row (DiscOutline), whatever its points.
  const DiscOutline& disc = geometry.Disc();
  int discLeft = places.size.widthPx;
  const int discTop = std::max(rowsTop, disc.Reach().top);
  const int discBottom = std::min(rowsBottom, disc.Reach().bottom);
  for (int y = discTop; y < discBottom; ++y) {
    const DiscOutline::RimColumns& row = disc.Row(y);
    if (row.outerFirst <= row.outerLast) discLeft = std::min(discLeft, row.outerFirst);
  }
  const int gap = ScaleCardLength(places.size, kDesignLabelGapPx);
  const int limit = std::min(places.splitX, discLeft) - gap;
  return {places.frameNumberX - overLeft, rowsTop, limit, rowsBottom};
}

PlacedText PlaceLabel(const CardGeometry& geometry, std::string_view text) {
  const CardPlaces& places = geometry.Places();
  const int x = places.frameNumberX;
  const int y = places.clockY;
  // The cell takes the shade of the quarter it lies on, and the ink the other one.
  const std::uint8_t background = QuadrantShadeAt(places, x, y);
  const auto ink = static_cast<std::uint8_t>(kWhiteGrey - background);
  const int limit = LabelBound(geometry).right;
  for (std::size_t length = std::min(text.size(), kLabelCapacityChars); length > 0; --length) {
    const PlacedText placed =
        PlaceText(geometry.Atlas(), text.substr(0, length), x, y, ink, background);
    if (placed.reach.right <= limit) return placed;
  }
  return {};
}

}  // namespace zv
