// Draws one frame of the animated test card.
#pragma once

#include <cstdint>
#include <string_view>

#include "testcard/TBitmap.h"

namespace zv {

// Draws the frame for tick count `tickMs`, frame number `frameNumber` and data rate
// `rateBytesPerSec` onto the bitmap, at the bitmap's size (CardPlaces.h: the 640 x 400 card
// scaled to fit), grey for grey (blue, green and red equal), with the camera's `label` in the
// top-left corner unless it is empty (CardLabel.h: cut to fit). Every pixel is overwritten; equal
// inputs give equal pixels. The card is rendered by the card's own renderer (CardScene.h), so
// the canvas, its pen, brush and font are neither used nor changed. Throws Exception if no card
// can be drawn at the bitmap's size (FrameSizeAllowed) or the font cannot be rendered.
void DrawTestCard(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec, std::string_view label = {});

}  // namespace zv
