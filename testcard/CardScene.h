// What one frame of the test card shows, worked out once from its inputs, and a renderer that
// draws any part of it. Rendering a window of the frame gives exactly the pixels that the whole
// card has there, so a frame can be drawn piece by piece, or only where it changed.
#pragma once

#include <array>
#include <cstdint>

#include "testcard/GreyWindow.h"

namespace zv {

class CardGeometry;
class GlyphAtlas;
struct CardPlaces;

// The rounded end points of the four wedges, x and y of each in the order the card names them.
// The disc's pixels depend on nothing else, and these stay the same over many ticks.
struct DiscPoints {
  std::array<int, 8> xy{};
  friend bool operator==(const DiscPoints&, const DiscPoints&) = default;
};

// The disc's points at `tickMs` on a card with these places.
DiscPoints DiscPointsAt(const CardPlaces& places, std::uint32_t tickMs);

// Every pixel the disc can change, whatever its points: the box of the circle and its outline.
// Pixels outside it show the background.
PixelBox DiscReach(const CardPlaces& places);
// Whether any pixel of `box` can be changed by the disc, whatever its points.
bool DiscCanTouch(const CardPlaces& places, const PixelBox& box);

// One line of opaque text and where it goes.
struct PlacedText {
  // The font it is drawn in; null only for a text never placed.
  const GlyphAtlas* atlas = nullptr;
  std::array<char, 24> chars{};
  int length = 0;
  int x = 0;  // left edge of the text's cell
  int y = 0;  // top edge of the text's cell
  std::uint8_t ink = 0;
  std::uint8_t background = 255;
  // Every pixel the text can change: its cell and its glyphs' ink, wherever either reaches.
  PixelBox reach;
  friend bool operator==(const PlacedText&, const PlacedText&) = default;
};

struct CardScene {
  // The size's geometry, which outlives every scene (CardGeometry::For).
  const CardGeometry* geometry = nullptr;
  DiscPoints disc;
  PlacedText frameNumber;
  PlacedText clock;
  PlacedText rate;
  // The camera's label (CardLabel.h); length 0: none.
  PlacedText label;
};

// The scene of one frame. `label` is placed once (PlaceLabel), as it is the same in every frame
// of a camera; without one the card is as it always was.
CardScene MakeCardScene(const CardGeometry& geometry, std::uint32_t tickMs,
                        std::int32_t frameNumber, std::int32_t rateBytesPerSec,
                        const PlacedText& label = {});

// The quadrants alone: the white ground with its two black quarters. Pixels of the window
// outside the frame are left as they are.
void RenderBackground(const CardGeometry& geometry, const GreyWindow& window);

// The quadrants and the disc, without the texts. Pixels of the window outside the frame are
// left as they are.
void RenderBackgroundAndDisc(const CardGeometry& geometry, const DiscPoints& disc,
                             const GreyWindow& window);

// The whole card, within the window: the quadrants, the disc, then the frame number, the clock,
// the rate and the label, if any. Pixels of the window outside the frame are left as they are.
void RenderCardScene(const CardScene& scene, const GreyWindow& window);

}  // namespace zv
