/*
 * Lays out a line of atlas glyphs and draws it as opaque text into grey windows. PlaceText copies
 * the characters and works out the box they can touch. RenderText walks the same pen positions to
 * fill the cell and blend the glyphs, clipped to the window it is given, so one placed text can be
 * drawn piece by piece. ChangedReach compares two placed texts to find the box that needs
 * redrawing. The pen walks in PlaceText, ReachFrom and RenderText must agree, or a box would miss
 * pixels that get drawn.
 */
#include "testcard/OpaqueText.h"

#include <algorithm>
#include <cstring>

#include "testcard/GlyphAtlas.h"

namespace zv {

namespace {

// An empty box is skipped, not merged: a walk starts from {0, 0, 0, 0}, which would otherwise
// stretch its result to the frame's corner.
PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

PixelBox Moved(const PixelBox& box, int dx, int dy) {
  return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

std::string_view Chars(const PlacedText& text) {
  const int length = std::clamp(text.length, 0, static_cast<int>(text.chars.size()));
  return {text.chars.data(), static_cast<std::size_t>(length)};
}

// Lays the coverage of `glyph`, whose mask's top-left pixel is at (left, top), over the window's
// pixels where the two meet.
void Composite(const GlyphAtlas& atlas, const GlyphAtlas::Glyph& glyph, int left, int top,
               std::uint8_t ink, const GreyWindow& window) {
  // Mask rows are packed, so the ink's width is also the mask's stride.
  const int width = glyph.ink.right - glyph.ink.left;
  const PixelBox placed{left, top, left + width, top + (glyph.ink.bottom - glyph.ink.top)};
  const PixelBox box = placed.Intersection(window.box);
  if (box.Empty()) return;
  const std::uint8_t* mask = atlas.Mask(glyph);
  const unsigned inkValue = ink;
  for (int y = box.top; y < box.bottom; ++y) {
    // Counted from the glyph's own top, not the clipped box's: with top 10 and a window starting
    // at 16, drawing begins at mask row 6.
    const std::uint8_t* coverage = mask + static_cast<std::ptrdiff_t>(y - top) * width;
    std::uint8_t* pixel = window.At(box.left, y);
    for (int x = box.left; x < box.right; ++x, ++pixel) {
      const unsigned a = coverage[x - left];
      // Most of a glyph's mask is bare, and there the formula gives the grey back exactly:
      // (255 * grey + 127) / 255 is grey.
      if (a == 0) continue;
      *pixel = static_cast<std::uint8_t>((a * inkValue + (255 - a) * *pixel + 127) / 255);
    }
  }
}

}  // namespace

int TextWidthPx(const GlyphAtlas& atlas, std::string_view text) {
  int width = 0;
  for (const char c : text) width += atlas.At(c).advancePx;
  return width;
}

PlacedText PlaceText(const GlyphAtlas& atlas, std::string_view text, int x, int y, std::uint8_t ink,
                     std::uint8_t background) {
  PlacedText placed;
  placed.atlas = &atlas;
  placed.length = static_cast<int>(std::min(text.size(), placed.chars.size()));
  std::memcpy(placed.chars.data(), text.data(), static_cast<std::size_t>(placed.length));
  placed.x = x;
  placed.y = y;
  placed.ink = ink;
  placed.background = background;

  int pen = x;
  const int baseline = y + atlas.AscentPx();
  PixelBox reach;
  for (const char c : Chars(placed)) {
    const GlyphAtlas::Glyph& glyph = atlas.At(c);
    reach = Union(reach, Moved(glyph.ink, pen, baseline));
    pen += glyph.advancePx;
  }
  // Ink may overhang the cell and the cell may exceed the ink, so the reach needs both.
  placed.reach = Union(reach, PixelBox{x, y, pen, y + atlas.CellHeightPx()});
  return placed;
}

namespace {

// The pixels the glyphs of `text` from the `first`th on, and their cells, can change.
PixelBox ReachFrom(const PlacedText& text, std::size_t first) {
  const GlyphAtlas& atlas = *text.atlas;
  const std::string_view chars = Chars(text);
  int pen = text.x;
  const int baseline = text.y + atlas.AscentPx();
  PixelBox reach;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const GlyphAtlas::Glyph& glyph = atlas.At(chars[i]);
    if (i >= first) {
      reach = Union(reach, Moved(glyph.ink, pen, baseline));
      reach =
          Union(reach, PixelBox{pen, text.y, pen + glyph.advancePx, text.y + atlas.CellHeightPx()});
    }
    // Skipped glyphs still move the pen, since the later positions depend on their advances.
    pen += glyph.advancePx;
  }
  return reach;
}

}  // namespace

PixelBox ChangedReach(const PlacedText& before, const PlacedText& after) {
  if (before.atlas != after.atlas || before.x != after.x || before.y != after.y ||
      before.ink != after.ink || before.background != after.background) {
    // A different place, colour or atlas can alter even the first glyph, so no shared beginning is
    // looked for.
    return Union(before.reach, after.reach);
  }
  const std::string_view a = Chars(before);
  const std::string_view b = Chars(after);
  std::size_t same = 0;
  while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
  if (same == a.size() && same == b.size()) return {};
  // From "640" to "645" two characters match, so the box starts with the third. If one text is the
  // beginning of the other, its own part is empty and the longer text's tail decides.
  return Union(ReachFrom(before, same), ReachFrom(after, same));
}

void RenderText(const PlacedText& text, const GreyWindow& window) {
  if (!text.reach.Intersects(window.box)) return;
  const GlyphAtlas& atlas = *text.atlas;
  const std::string_view chars = Chars(text);

  const PixelBox cell{text.x, text.y, text.x + TextWidthPx(atlas, chars),
                      text.y + atlas.CellHeightPx()};
  // The whole cell is filled before any glyph is drawn; filling it glyph by glyph would erase ink
  // that overhangs into a neighbour's space.
  const PixelBox filled = cell.Intersection(window.box);
  if (!filled.Empty()) {
    for (int y = filled.top; y < filled.bottom; ++y) {
      std::memset(window.At(filled.left, y), text.background,
                  static_cast<std::size_t>(filled.right - filled.left));
    }
  }

  int pen = text.x;
  const int baseline = text.y + atlas.AscentPx();
  for (const char c : chars) {
    const GlyphAtlas::Glyph& glyph = atlas.At(c);
    if (!glyph.ink.Empty()) {
      Composite(atlas, glyph, pen + glyph.ink.left, baseline + glyph.ink.top, text.ink, window);
    }
    pen += glyph.advancePx;
  }
}

}  // namespace zv
