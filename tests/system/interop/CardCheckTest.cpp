// The card check used on the clients' frames passes the card as the program draws and
// compresses it, and fails it once something the clients could get wrong is changed.
#include "tests/system/interop/CardCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>

#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"
#include "tests/support/JpegFile.h"

namespace zv::test {
namespace {

// The frame a client would decode for these inputs.
DecodedImage CompressedCard(std::uint32_t tickMs, std::int32_t frameNumber,
                            std::int32_t rateBytesPerSec) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, tickMs, frameNumber, rateBytesPerSec);
  TJPEGImage image;
  image.Assign(bitmap);
  TMemoryStream stream;
  image.SaveToStream(stream);
  return DecodeJpeg(stream.Data(), stream.Size());
}

std::uint8_t* PixelOf(DecodedImage& image, int x, int y) {
  return &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
}

void ForEachPixel(DecodedImage& image, const std::function<void(int, int, std::uint8_t*)>& f) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) f(x, y, PixelOf(image, x, y));
  }
}

void Fill(DecodedImage& image, int left, int top, int right, int bottom, std::uint8_t value) {
  ForEachPixel(image, [&](int x, int y, std::uint8_t* pixel) {
    if (x >= left && x < right && y >= top && y < bottom) pixel[0] = pixel[1] = pixel[2] = value;
  });
}

// Polar position about the disc's centre, anticlockwise from the right as seen on the screen.
double RadiusOf(int x, int y) { return std::hypot(x + 0.5 - 320.0, y + 0.5 - 200.0); }
double DegreesOf(int x, int y) {
  const double degrees = std::atan2(200.0 - (y + 0.5), x + 0.5 - 320.0) * 180.0 / std::numbers::pi;
  return degrees < 0 ? degrees + 360.0 : degrees;
}

struct Change {
  const char* name;
  std::uint32_t tickMs;  // 0: quarters on the quadrants' edges; 1571: turned a quarter turn, on
                         // the ground's pattern, so only the rim shows the disc; 785: half way
  std::function<void(DecodedImage&)> apply;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class BrokenCard : public ::testing::TestWithParam<Change> {};

TEST(CardCheck, PassesTheCardAtEveryAngleOfTheDisc) {
  for (const std::uint32_t tickMs : {0u, 400u, 785u, 1571u, 2600u, 3141u, 5000u}) {
    EXPECT_TRUE(ShowsTestCard(CompressedCard(tickMs, 1, 0))) << "at " << tickMs << " ms";
  }
  // Long numbers and rates reach far into their quadrants.
  EXPECT_TRUE(ShowsTestCard(CompressedCard(4294967295u, 2147483647, 2147483647)));
  EXPECT_TRUE(ShowsTestCard(CompressedCard(123456, 88888, 1023)));
}

TEST(CardCheck, ReadsTheFrameNumber) {
  const DecodedImage seven = CompressedCard(2000, 7, 0);
  EXPECT_TRUE(ShowsFrameNumber(seven, 7));
  EXPECT_FALSE(ShowsFrameNumber(seven, 1));
  EXPECT_FALSE(ShowsFrameNumber(seven, 8));
  EXPECT_FALSE(ShowsFrameNumber(seven, 77));
  const DecodedImage hundred = CompressedCard(2000, 100, 0);
  EXPECT_TRUE(ShowsFrameNumber(hundred, 100));
  EXPECT_FALSE(ShowsFrameNumber(hundred, 10));
}

// Two pictures compared with each other rather than with this process's drawing, as for frames
// drawn by another system's text engine: the clock and the disc differ, the numbers match.
TEST(CardCheck, TellsWhetherTwoPicturesShowTheSameNumber) {
  const DecodedImage seven = CompressedCard(2000, 7, 0);
  EXPECT_TRUE(ShowsSameNumberAs(seven, CompressedCard(785, 7, 5000)));
  EXPECT_TRUE(ShowsSameNumberAs(seven, DrawnCard(7)));
  EXPECT_FALSE(ShowsSameNumberAs(seven, DrawnCard(8)));
  EXPECT_FALSE(ShowsSameNumberAs(seven, DrawnCard(77)));
  EXPECT_FALSE(ShowsSameNumberAs(seven, DecodedImage{}));
}

// A text engine that draws the line one row higher: its cell matches the reference read one
// row lower, and only then.
TEST(CardCheck, ComparesNumberCellsWithTheReferenceReadRowsLower) {
  const DecodedImage drawn = DrawnCard(42);
  DecodedImage higher = drawn;
  ForEachPixel(higher, [&](int x, int y, std::uint8_t* p) {
    const Color c = drawn.At(x, std::min(y + 1, drawn.height - 1));
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  });
  EXPECT_EQ(NumberCellMismatches(higher, drawn, 1), 0);
  EXPECT_GT(NumberCellMismatches(higher, drawn, 0), 40);
  EXPECT_GT(NumberCellMismatches(higher, drawn, -1), 40);
}

TEST_P(BrokenCard, FailsTheCheck) {
  DecodedImage frame = CompressedCard(GetParam().tickMs, 42, 5000);
  ASSERT_TRUE(ShowsTestCard(frame));
  GetParam().apply(frame);
  EXPECT_FALSE(ShowsTestCard(frame));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BrokenCard,
    ::testing::Values(
        Change{"Inverted", 785,
               [](DecodedImage& f) {
                 ForEachPixel(f, [](int, int, std::uint8_t* p) {
                   for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
                 });
               }},
        Change{"MirroredLeftToRight", 785,
               [](DecodedImage& f) {
                 const DecodedImage original = f;
                 ForEachPixel(f, [&](int x, int y, std::uint8_t* p) {
                   const Color c = original.At(f.width - 1 - x, y);
                   p[0] = c.r;
                   p[1] = c.g;
                   p[2] = c.b;
                 });
               }},
        Change{"ShiftedTwoPixelsRight", 785,
               [](DecodedImage& f) {
                 const DecodedImage original = f;
                 ForEachPixel(f, [&](int x, int y, std::uint8_t* p) {
                   const Color c = original.At(std::max(x - 2, 0), y);
                   p[0] = c.r;
                   p[1] = c.g;
                   p[2] = c.b;
                 });
               }},
        Change{"Tinted", 785,
               [](DecodedImage& f) {
                 ForEachPixel(f, [](int, int, std::uint8_t* p) {
                   p[2] = static_cast<std::uint8_t>(std::max(0, p[2] - 60));
                 });
               }},
        Change{"Cropped", 785,
               [](DecodedImage& f) {
                 f.height -= 8;
                 f.rgb.resize(f.rgb.size() - static_cast<std::size_t>(f.width) * 8 * 3);
               }},
        Change{"DiscLeftOutOnTheGroundsPattern", 1571,
               [](DecodedImage& f) {
                 ForEachPixel(f, [](int x, int y, std::uint8_t* p) {
                   if (RadiusOf(x, y) > 153) return;
                   p[0] = p[1] = p[2] = (x < 320) == (y < 200) ? 0 : 255;
                 });
               }},
        Change{"OneQuarterInverted", 785,
               [](DecodedImage& f) {
                 // At 785 ms the quarters' first edge is at 45 degrees.
                 ForEachPixel(f, [](int x, int y, std::uint8_t* p) {
                   const double degrees = DegreesOf(x, y);
                   if (RadiusOf(x, y) > 148 || degrees < 50 || degrees > 130) return;
                   for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
                 });
               }},
        Change{"QuartersNotOpposite", 785,
               [](DecodedImage& f) {
                 // Black from 45 to 135 degrees and from 135 to 225: a half, not two quarters.
                 ForEachPixel(f, [](int x, int y, std::uint8_t* p) {
                   const double degrees = DegreesOf(x, y);
                   if (RadiusOf(x, y) > 148 || degrees < 135 || degrees > 225) return;
                   p[0] = p[1] = p[2] = 0;
                 });
               }},
        Change{"NoFrameNumber", 785, [](DecodedImage& f) { Fill(f, 0, 346, 250, 400, 255); }},
        Change{"NoClock", 785, [](DecodedImage& f) { Fill(f, 400, 0, 640, 60, 255); }},
        Change{"NoRate", 785, [](DecodedImage& f) { Fill(f, 420, 346, 640, 400, 0); }},
        Change{"RateCutShort", 785, [](DecodedImage& f) { Fill(f, 620, 346, 640, 400, 0); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv::test
