#include "testcard/DrawTestCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "core/Constants.h"
#include "testcard/Color.h"
#include "testcard/FormatRate.h"
#include "testcard/TBitmap.h"

namespace zv {
namespace {

// A frame-sized bitmap with the card's font, as a stream worker sets it up.
std::unique_ptr<TBitmap> MakeCardBitmap() {
  auto bitmap = std::make_unique<TBitmap>(kFrameWidthPx, kFrameHeightPx);
  bitmap->Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  return bitmap;
}

std::unique_ptr<TBitmap> DrawCard(std::uint32_t tickMs, std::int32_t frameNumber,
                                  std::int32_t rateBytesPerSec) {
  auto bitmap = MakeCardBitmap();
  DrawTestCard(*bitmap, tickMs, frameNumber, rateBytesPerSec);
  return bitmap;
}

// Pixels are stored blue, green, red, unused.
Color PixelAt(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* pixel = bitmap.Pixels() + y * bitmap.Stride() + x * 4;
  return Color{pixel[2], pixel[1], pixel[0]};
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  for (int y = 0; y < kFrameHeightPx; ++y) {
    if (std::memcmp(a.Pixels() + y * a.Stride(), b.Pixels() + y * b.Stride(),
                    static_cast<std::size_t>(kFrameWidthPx) * 4) != 0) {
      return false;
    }
  }
  return true;
}

// A half-open box of pixels: left <= x < right, top <= y < bottom.
struct Band {
  int left;
  int top;
  int right;
  int bottom;
};

struct InkExtent {
  int leftmost;
  int rightmost;
};

// The columns of the pixels in `band` that differ from `background`: the glyphs' ink.
std::optional<InkExtent> FindInk(const TBitmap& bitmap, Band band, Color background) {
  std::optional<InkExtent> ink;
  for (int y = band.top; y < band.bottom; ++y) {
    for (int x = band.left; x < band.right; ++x) {
      if (PixelAt(bitmap, x, y) == background) continue;
      if (!ink) ink = InkExtent{x, x};
      ink->leftmost = std::min(ink->leftmost, x);
      ink->rightmost = std::max(ink->rightmost, x);
    }
  }
  return ink;
}

// Where each text's glyphs lie, clear of the disc (which spans y 50..350 and, near the top,
// only x < 370) and of the other texts.
constexpr Band kClockBand{370, 10, kFrameWidthPx, 50};
constexpr Band kRateBand{340, 352, kFrameWidthPx, kFrameHeightPx};
constexpr Band kFrameNumberBand{0, 352, 300, kFrameHeightPx};

struct Probe {
  int x;
  int y;
  Color expected;
};

// The four quadrants outside the disc, with the pixels on each side of their borders, so the
// rectangles' edges are checked to the pixel; the lower-right one is clipped at the bottom.
constexpr Probe kQuadrantProbes[] = {
    {5, 5, kBlack},     {100, 100, kBlack}, {319, 0, kBlack},   {0, 199, kBlack},
    {320, 0, kWhite},   {635, 5, kWhite},   {600, 120, kWhite}, {639, 199, kWhite},
    {0, 200, kWhite},   {5, 395, kWhite},   {100, 300, kWhite}, {319, 399, kWhite},
    {320, 399, kBlack}, {639, 200, kBlack}, {600, 250, kBlack}, {639, 399, kBlack},
};

struct DiscCase {
  std::uint32_t tickMs;
  // Whether the quarter of the disc at 45, 135, 225 and 315 degrees (counter-clockwise from
  // the right, as seen on the screen) is black.
  bool black[4];
};

class DiscTest : public testing::TestWithParam<DiscCase> {};

TEST_P(DiscTest, QuartersAndQuadrantsHaveTheirColours) {
  const auto bitmap = DrawCard(GetParam().tickMs, 1, 0);
  for (int quarter = 0; quarter < 4; ++quarter) {
    const double angle = (45.0 + 90.0 * quarter) * std::numbers::pi / 180.0;
    const int x = static_cast<int>(std::lround(320.0 + 75.0 * std::cos(angle)));
    const int y = static_cast<int>(std::lround(200.0 - 75.0 * std::sin(angle)));
    EXPECT_EQ(PixelAt(*bitmap, x, y), GetParam().black[quarter] ? kBlack : kWhite)
        << "quarter at " << 45 + 90 * quarter << " degrees";
  }
  for (const Probe& probe : kQuadrantProbes) {
    EXPECT_EQ(PixelAt(*bitmap, probe.x, probe.y), probe.expected)
        << "at (" << probe.x << ", " << probe.y << ")";
  }
}

// At 0 ms the black quarters run from the ray pointing right to the one pointing up, and
// opposite; after a quarter turn (pi / 2 s) they have moved on by one quarter.
INSTANTIATE_TEST_SUITE_P(Turns, DiscTest,
                         testing::Values(DiscCase{0, {true, false, true, false}},
                                         DiscCase{1571, {false, true, false, true}}));

struct TextCase {
  std::uint32_t tickMs;
  std::int32_t frameNumber;
  std::int32_t rateBytesPerSec;
};

class TextPlacementTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextPlacementTest, ClockEndsAt630RateAtTheEdgeFrameNumberStartsAt10) {
  const TextCase& c = GetParam();
  const auto bitmap = DrawCard(c.tickMs, c.frameNumber, c.rateBytesPerSec);

  // Black on the white top-right quadrant; the last glyph's right side bearing leaves a few
  // pixels before the end of the advance.
  const auto clock = FindInk(*bitmap, kClockBand, kWhite);
  ASSERT_TRUE(clock.has_value());
  EXPECT_GE(clock->rightmost, 630 - 8);
  EXPECT_LE(clock->rightmost, 629);

  // White on the black bottom-right quadrant, against the frame's right edge.
  const auto rate = FindInk(*bitmap, kRateBand, kBlack);
  ASSERT_TRUE(rate.has_value()) << FormatRate(c.rateBytesPerSec);
  EXPECT_GE(rate->rightmost, 630) << FormatRate(c.rateBytesPerSec);
  EXPECT_LE(rate->rightmost, kFrameWidthPx - 1);

  const auto frameNumber = FindInk(*bitmap, kFrameNumberBand, kWhite);
  ASSERT_TRUE(frameNumber.has_value());
  EXPECT_GE(frameNumber->leftmost, 10);
  EXPECT_LE(frameNumber->leftmost, 10 + 5);
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, TextPlacementTest,
                         testing::Values(TextCase{7, 5, 5}, TextCase{1571, 12345, 2147483647},
                                         TextCase{4294967295, 2147483647, 1023}));

TEST(DrawTestCardTest, ClockAboveTheSigned32BitRangeIsDrawnInFull) {
  const auto shortClock = FindInk(*DrawCard(7, 1, 0), kClockBand, kWhite);
  const auto longClock = FindInk(*DrawCard(4294967295, 1, 0), kClockBand, kWhite);
  ASSERT_TRUE(shortClock.has_value());
  ASSERT_TRUE(longClock.has_value());
  EXPECT_EQ(longClock->rightmost, shortClock->rightmost);
  // Nine more digits, each about 22 pixels wide at this size.
  EXPECT_LT(longClock->leftmost, shortClock->leftmost - 180);
}

TEST(DrawTestCardTest, NegativeFrameNumberHasAMinusSign) {
  const auto bitmap = MakeCardBitmap();
  const int minusWidth = bitmap->Canvas().TextWidth("-");
  ASSERT_GT(minusWidth, 0);
  DrawTestCard(*bitmap, 0, 5, 0);
  const auto positive = FindInk(*bitmap, kFrameNumberBand, kWhite);
  DrawTestCard(*bitmap, 0, -5, 0);
  const auto negative = FindInk(*bitmap, kFrameNumberBand, kWhite);
  ASSERT_TRUE(positive.has_value());
  ASSERT_TRUE(negative.has_value());
  // The same digit, pushed right by the sign in front of it, and the sign has ink of its own.
  EXPECT_EQ(negative->rightmost - positive->rightmost, minusWidth);
  const Band sign{10, kFrameNumberBand.top, 10 + minusWidth, kFrameNumberBand.bottom};
  EXPECT_TRUE(FindInk(*bitmap, sign, kWhite).has_value());
}

TEST(DrawTestCardTest, EqualInputsGiveEqualPixelsWhateverWasThereBefore) {
  const auto fresh = DrawCard(123456, 42, 3000000);
  const auto redrawn = DrawCard(999, -7, 1);
  DrawTestCard(*redrawn, 123456, 42, 3000000);
  EXPECT_TRUE(SamePixels(*fresh, *redrawn));

  const auto later = DrawCard(123456 + 500, 42, 3000000);
  EXPECT_FALSE(SamePixels(*fresh, *later));
}

TEST(DrawTestCardTest, LeavesThePenAndBrushAsTheyWere) {
  const auto bitmap = MakeCardBitmap();
  const Color pen{10, 20, 30};
  const Color brush{40, 50, 60};
  bitmap->Canvas().SelectPen(pen);
  bitmap->Canvas().SelectBrush(brush);
  DrawTestCard(*bitmap, 0, 0, 0);
  EXPECT_EQ(bitmap->Canvas().Pen(), pen);
  EXPECT_EQ(bitmap->Canvas().Brush(), brush);
}

// The pixel reader above relies on the bitmap's byte order, and the quadrant probes on the
// rectangle covering exactly the pixels it names, its outline in the pen on the border pixels.
TEST(DrawTestCardTest, CanvasRectangleCoversExactlyItsPixels) {
  const auto bitmap = MakeCardBitmap();
  TCanvas& canvas = bitmap->Canvas();
  canvas.SelectPen(kWhite);
  canvas.SelectBrush(kWhite);
  canvas.Rectangle(0, 0, kFrameWidthPx, kFrameHeightPx);
  const Color pen{200, 100, 50};
  const Color brush{10, 20, 30};
  canvas.SelectPen(pen);
  canvas.SelectBrush(brush);
  canvas.Rectangle(10, 20, 15, 26);
  const Probe probes[] = {{9, 20, kWhite}, {10, 19, kWhite}, {15, 25, kWhite}, {14, 26, kWhite},
                          {10, 20, pen},   {14, 25, pen},    {12, 20, pen},    {10, 23, pen},
                          {11, 21, brush}, {13, 24, brush}};
  for (const Probe& probe : probes) {
    EXPECT_EQ(PixelAt(*bitmap, probe.x, probe.y), probe.expected)
        << "at (" << probe.x << ", " << probe.y << ")";
  }
}

}  // namespace
}  // namespace zv
