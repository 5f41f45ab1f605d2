// Where the card check looks in a frame of a given size: the quadrants, the disc and the texts'
// cells where CardPlacesFor puts them, with room around the texts for the blur of compression.
// The 640 x 400 card's regions were chosen by hand; at other sizes their lengths are scaled with
// the card, and the room for blur, which compression leaves the same at any size, is not.
#pragma once

#include "testcard/FrameSize.h"
#include "testcard/GreyWindow.h"

namespace zv::test {

struct CardRegions {
  FrameSize size;
  // Where the quadrants meet: columns x < splitX are the left half, rows y < splitY the top.
  int splitX = 0;
  int splitY = 0;
  // The disc's centre, a corner between pixels, and its radius.
  double discCentreX = 0.0;
  double discCentreY = 0.0;
  double discRadiusPx = 0.0;
  // The texts' font size, which says how much ink a text has and how thin its strokes are.
  int fontEmPx = 0;
  // The texts' cells with room for blur: the ground check leaves them out. The rate's cell is
  // right-aligned and its width follows the rate, so the whole bottom of the lower black
  // quadrant is set aside for it.
  PixelBox numberCell;
  PixelBox clockCell;
  PixelBox rateCell;
  // Where the texts' glyphs lie, within the frame: the text checks look inside these.
  PixelBox numberInk;
  PixelBox clockInk;
  PixelBox rateInk;
  // Where the texts' ink may start or end: the frame number's leftmost column, and the
  // rightmost of the clock and of the rate. Each range allows for the glyphs' side bearings.
  int numberLeftmostMin = 0;
  int numberLeftmostMax = 0;
  int clockRightmostMin = 0;
  int clockRightmostMax = 0;
  int rateRightmostMin = 0;
  int rateRightmostMax = 0;
};

// The regions of the card at `size`, which FrameSizeAllowed must accept. Throws Exception if it
// does not, or if the card's font cannot be rendered at that size.
CardRegions CardRegionsFor(FrameSize size);

}  // namespace zv::test
