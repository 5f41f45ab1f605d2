// Where everything of the card goes in a frame of a given size: the card as designed for
// 640 x 400, scaled by s = min(W / 640, H / 400) so that it keeps its proportions in any frame.
//
// The rounding rules, made here and nowhere else:
// - s is kept as the exact fraction W / 640 or H / 400, never as a floating-point number;
// - a length L of the 640 x 400 card becomes L x s rounded to the nearest whole pixel, halves
//   up: (2 L num + den) div (2 den);
// - the middle of the frame, where the quadrants meet and the disc is centred, is (W div 2,
//   H div 2): a corner between pixels, as at 640 x 400. Where W or H is odd it is half a pixel
//   left of or above the exact middle, so the left or top half is one column or row narrower;
// - each text keeps its corner: the frame number's left edge and the clock's right edge keep
//   their scaled distance to the nearest side, the clock's top its scaled distance to the top,
//   and the two bottom texts their scaled distance from the bottom edge to their tops.
// At 640 x 400, s = 1 and every value is the card's own.
#pragma once

#include "testcard/FrameSize.h"

namespace zv {

struct CardPlaces {
  FrameSize size;
  // Where the quadrants meet: columns x < splitX are the left half, rows y < splitY the top.
  int splitX = 0;
  int splitY = 0;
  // The disc's centre, a corner between pixels, and its radius.
  int discCentreX = 0;
  int discCentreY = 0;
  int discRadiusPx = 0;
  // The texts' font size: its em in pixels.
  int fontEmPx = 0;
  // The frame number's cell starts at (frameNumberX, bottomTextY); the clock's cell ends at
  // x = clockRight with its top at clockY; the rate's cell ends at the frame's right edge with
  // its top at bottomTextY.
  int frameNumberX = 0;
  int bottomTextY = 0;
  int clockRight = 0;
  int clockY = 0;
  friend bool operator==(const CardPlaces&, const CardPlaces&) = default;
};

// The places for a frame of `size`, which FrameSizeAllowed accepts.
CardPlaces CardPlacesFor(FrameSize size);

// A length of the 640 x 400 card scaled to a frame of `size`, by the rules above.
int ScaleCardLength(FrameSize size, int lengthPx);

}  // namespace zv
