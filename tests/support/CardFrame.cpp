#include "tests/support/CardFrame.h"

#include <cstddef>

#include "core/Constants.h"
#include "testcard/DrawTestCard.h"

namespace zv::test {

GreyFrame FromBitmap(const TBitmap& bitmap) {
  GreyFrame frame;
  const std::uint8_t* pixels = bitmap.Pixels();
  const int stride = bitmap.Stride();
  for (int y = 0; y < kFrameHeightPx; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < kFrameWidthPx; ++x) frame.At(x, y) = row[4 * x + 1];
  }
  return frame;
}

GreyFrame CardFrame(std::uint32_t tickMs, std::int32_t frameNumber, std::int32_t rateBytesPerSec) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, tickMs, frameNumber, rateBytesPerSec);
  return FromBitmap(bitmap);
}

}  // namespace zv::test
