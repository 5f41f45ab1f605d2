// Draws one frame of the animated test card.
#pragma once

#include <cstdint>

#include "platform/TBitmap.h"

namespace zv {

// Draws the frame for tick count `tickMs`, frame number `frameNumber` and data rate
// `rateBytesPerSec` onto the whole 640 x 400 bitmap, whose canvas font must already be the
// card's font. Every pixel is overwritten; equal inputs give equal pixels. The canvas's pen and
// brush are left as they were.
void DrawTestCard(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec);

}  // namespace zv
