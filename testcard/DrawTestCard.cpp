#include "testcard/DrawTestCard.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/Constants.h"
#include "testcard/CardScene.h"

namespace zv {

namespace {

// The card is rendered in bands of rows into a grey buffer on the stack, each band then spread
// into the bitmap's 32-bit pixels while it is still in the cache.
constexpr int kBandRows = 16;

// One row of grey pixels as blue, green and red equal to the grey, and the unused byte 0xff as
// Cairo keeps it on RGB24 surfaces. The constant width lets the compiler vectorise the loop.
void SpreadRow(const std::uint8_t* grey, std::uint8_t* bgrx) {
  for (int x = 0; x < kFrameWidthPx; ++x) {
    const std::uint32_t value = 0xff000000u | (std::uint32_t{grey[x]} * 0x010101u);
    std::memcpy(bgrx + 4 * x, &value, sizeof value);
  }
}

}  // namespace

void DrawTestCard(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec) {
  const CardScene scene = MakeCardScene(tickMs, frameNumber, rateBytesPerSec);
  const int rows = std::min(bitmap.Height(), kFrameHeightPx);
  if (bitmap.Width() < kFrameWidthPx || rows <= 0) return;

  std::uint8_t* pixels = bitmap.MutablePixels();
  const int stride = bitmap.Stride();
  std::array<std::uint8_t, static_cast<std::size_t>(kFrameWidthPx) * kBandRows> band;
  for (int top = 0; top < rows; top += kBandRows) {
    const int bottom = std::min(top + kBandRows, rows);
    const GreyWindow window{band.data(), kFrameWidthPx, {0, top, kFrameWidthPx, bottom}};
    RenderCardScene(scene, window);
    for (int y = top; y < bottom; ++y) {
      SpreadRow(window.At(0, y), pixels + static_cast<std::ptrdiff_t>(y) * stride);
    }
  }
  bitmap.MarkDirty();
}

}  // namespace zv
