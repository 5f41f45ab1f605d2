#include "testcard/DrawTestCard.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "testcard/CardGeometry.h"
#include "testcard/CardLabel.h"
#include "testcard/CardScene.h"

namespace zv {

namespace {

// The card is rendered in bands of rows into a grey buffer on the stack, each band then spread
// into the bitmap's 32-bit pixels while it is still in the cache: 16 rows of the 640-pixel card,
// fewer of wider frames.
constexpr int kBandBytes = 16 * 640;

// One row of grey pixels as blue, green and red equal to the grey, and the unused byte 0xff as
// Cairo keeps it on RGB24 surfaces. On x86-64 (SSE2 is always there) sixteen pixels at a time:
// interleaving the greys with themselves and with 0xff gives each pixel's four bytes.
void SpreadRow(const std::uint8_t* grey, int width, std::uint8_t* bgrx) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
  for (; x + 16 <= width; x += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
    const __m128i gg = _mm_unpacklo_epi8(g, g);
    const __m128i gx = _mm_unpacklo_epi8(g, opaque);
    const __m128i ggHigh = _mm_unpackhi_epi8(g, g);
    const __m128i gxHigh = _mm_unpackhi_epi8(g, opaque);
    auto* out = reinterpret_cast<__m128i*>(bgrx + 4 * x);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(gg, gx));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gg, gx));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ggHigh, gxHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ggHigh, gxHigh));
  }
#endif
  for (; x < width; ++x) {
    const std::uint8_t value[4] = {grey[x], grey[x], grey[x], 0xff};
    std::memcpy(bgrx + 4 * x, value, sizeof value);
  }
}

}  // namespace

void DrawTestCard(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec, std::string_view label) {
  const CardGeometry& geometry = CardGeometry::For({bitmap.Width(), bitmap.Height()});
  const CardScene scene = MakeCardScene(geometry, tickMs, frameNumber, rateBytesPerSec,
                                        label.empty() ? PlacedText{} : PlaceLabel(geometry, label));
  const int width = bitmap.Width();
  const int rows = bitmap.Height();

  std::uint8_t* pixels = bitmap.MutablePixels();
  const int stride = bitmap.Stride();
  std::array<std::uint8_t, kBandBytes> band;
  const int bandRows = std::max(1, kBandBytes / width);
  for (int top = 0; top < rows; top += bandRows) {
    const int bottom = std::min(top + bandRows, rows);
    const GreyWindow window{band.data(), width, {0, top, width, bottom}};
    RenderCardScene(scene, window);
    for (int y = top; y < bottom; ++y) {
      SpreadRow(window.At(0, y), width, pixels + static_cast<std::ptrdiff_t>(y) * stride);
    }
  }
  bitmap.MarkDirty();
}

}  // namespace zv
