// The card check used on the clients' frames passes the card as the program draws and
// compresses it, at the card's own size and at others, and fails it once something the clients
// could get wrong is changed.
#include "tests/system/interop/CardCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/FrameFormat.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardPlaces.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"
#include "tests/support/JpegFile.h"

namespace zv::test {
namespace {

// The frame a client would decode for these inputs, at the format's size and quality.
DecodedImage CompressedCard(std::uint32_t tickMs, std::int32_t frameNumber,
                            std::int32_t rateBytesPerSec, const FrameFormat& format = {}) {
  TBitmap bitmap(format.size.widthPx, format.size.heightPx);
  DrawTestCard(bitmap, tickMs, frameNumber, rateBytesPerSec);
  TJPEGImage image(format.quality);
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

FrameSize SizeOf(const DecodedImage& image) { return {image.width, image.height}; }

// A length of the 640 x 400 card at the picture's size.
int Scaled(const DecodedImage& image, int lengthPx) {
  return ScaleCardLength(SizeOf(image), lengthPx);
}

// Polar position about the disc's centre, anticlockwise from the right as seen on the screen.
double RadiusOf(const CardPlaces& places, int x, int y) {
  return std::hypot(x + 0.5 - places.discCentreX, y + 0.5 - places.discCentreY);
}
double DegreesOf(const CardPlaces& places, int x, int y) {
  const double degrees = std::atan2(places.discCentreY - (y + 0.5), x + 0.5 - places.discCentreX) *
                         180.0 / std::numbers::pi;
  return degrees < 0 ? degrees + 360.0 : degrees;
}

// A size and quality the card is checked at, named for the tests' names and their output.
struct CardFormat {
  FrameFormat format;
};

std::string FormatName(const CardFormat& card) {
  return std::to_string(card.format.size.widthPx) + "x" +
         std::to_string(card.format.size.heightPx) + "Quality" +
         std::to_string(card.format.quality);
}

void PrintTo(const CardFormat& card, std::ostream* out) { *out << FormatName(card); }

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

// Each change applies to a picture of any size, finding the disc and the texts where the card of
// that size has them; at 640 x 400 the places are the card's own.
std::vector<Change> Changes() {
  // Compression's blur around a text, the same at every size.
  constexpr int kBlurPx = 4;
  return {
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
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               ForEachPixel(f, [&](int x, int y, std::uint8_t* p) {
                 if (RadiusOf(places, x, y) > places.discRadiusPx + 3) return;
                 p[0] = p[1] = p[2] = (x < places.splitX) == (y < places.splitY) ? 0 : 255;
               });
             }},
      Change{"OneQuarterInverted", 785,
             [](DecodedImage& f) {
               // At 785 ms the quarters' first edge is at 45 degrees.
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               ForEachPixel(f, [&](int x, int y, std::uint8_t* p) {
                 const double degrees = DegreesOf(places, x, y);
                 if (RadiusOf(places, x, y) > places.discRadiusPx - 2 || degrees < 50 ||
                     degrees > 130) {
                   return;
                 }
                 for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
               });
             }},
      Change{"QuartersNotOpposite", 785,
             [](DecodedImage& f) {
               // Black from 45 to 135 degrees and from 135 to 225: a half, not two quarters.
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               ForEachPixel(f, [&](int x, int y, std::uint8_t* p) {
                 const double degrees = DegreesOf(places, x, y);
                 if (RadiusOf(places, x, y) > places.discRadiusPx - 2 || degrees < 135 ||
                     degrees > 225) {
                   return;
                 }
                 p[0] = p[1] = p[2] = 0;
               });
             }},
      Change{"NoFrameNumber", 785,
             [](DecodedImage& f) {
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               Fill(f, 0, places.bottomTextY - kBlurPx, places.frameNumberX + Scaled(f, 240),
                    f.height, 255);
             }},
      Change{"NoClock", 785,
             [](DecodedImage& f) {
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               const int cellHeightPx = CardGeometry::For(SizeOf(f)).Atlas().CellHeightPx();
               Fill(f, places.clockRight - Scaled(f, 230), 0, f.width,
                    places.clockY + cellHeightPx + kBlurPx, 255);
             }},
      Change{"NoRate", 785,
             [](DecodedImage& f) {
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               Fill(f, f.width - Scaled(f, 220), places.bottomTextY - kBlurPx, f.width, f.height,
                    0);
             }},
      Change{"RateCutShort", 785,
             [](DecodedImage& f) {
               const CardPlaces places = CardPlacesFor(SizeOf(f));
               Fill(f, f.width - Scaled(f, 20), places.bottomTextY - kBlurPx, f.width, f.height, 0);
             }},
  };
}

INSTANTIATE_TEST_SUITE_P(Changes, BrokenCard, ::testing::ValuesIn(Changes()),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           return std::string(info.param.name);
                         });

// The other formats the check is used at: large, odd in both directions (so not a whole number
// of the compressor's blocks), taller than wide, and small enough that the texts' glyphs are a
// few pixels of grey; at the default quality and a lower one. 1920 x 1080 is heavy for the
// unoptimised, instrumented sanitizer builds, which leave it out.
std::vector<CardFormat> OtherFormats() {
  std::vector<CardFormat> formats{
      {{{641, 401}, 90}}, {{{641, 401}, 75}}, {{{400, 640}, 90}},
      {{{100, 75}, 90}},  {{{64, 40}, 90}},
  };
#ifdef ZV_BIG_FRAME_CASES
  formats.push_back({{{1920, 1080}, 90}});
  formats.push_back({{{1920, 1080}, 75}});
#endif
  return formats;
}

class CardAtOtherFormats : public ::testing::TestWithParam<CardFormat> {};

TEST_P(CardAtOtherFormats, PassesTheCardAtEveryAngleOfTheDisc) {
  const FrameFormat& format = GetParam().format;
  for (const std::uint32_t tickMs : {0u, 400u, 785u, 1571u, 2600u, 3141u, 5000u}) {
    EXPECT_TRUE(ShowsTestCard(CompressedCard(tickMs, 1, 0, format), format.size))
        << "at " << tickMs << " ms";
  }
  EXPECT_TRUE(
      ShowsTestCard(CompressedCard(4294967295u, 2147483647, 2147483647, format), format.size));
  EXPECT_TRUE(ShowsTestCard(CompressedCard(123456, 88888, 1023, format), format.size));
}

TEST_P(CardAtOtherFormats, ReadsTheFrameNumber) {
  const FrameFormat& format = GetParam().format;
  const DecodedImage seven = CompressedCard(2000, 7, 0, format);
  EXPECT_TRUE(ShowsFrameNumber(seven, 7, format.size));
  EXPECT_FALSE(ShowsFrameNumber(seven, 1, format.size));
  EXPECT_FALSE(ShowsFrameNumber(seven, 8, format.size));
  EXPECT_FALSE(ShowsFrameNumber(seven, 77, format.size));
  const DecodedImage hundred = CompressedCard(2000, 100, 0, format);
  EXPECT_TRUE(ShowsFrameNumber(hundred, 100, format.size));
  EXPECT_FALSE(ShowsFrameNumber(hundred, 10, format.size));
  EXPECT_FALSE(ShowsFrameNumber(hundred, 101, format.size));
  const DecodedImage two = CompressedCard(2000, 2, 5000, format);
  EXPECT_TRUE(ShowsFrameNumber(two, 2, format.size));
  EXPECT_FALSE(ShowsFrameNumber(two, 1, format.size));
  EXPECT_TRUE(ShowsSameNumberAs(two, DrawnCard(2, format.size), format.size));
}

// A picture of the card at one size is not one of another size, even where only the card's
// geometry tells them apart, and a blank picture shows no card at all.
TEST_P(CardAtOtherFormats, FailsAnotherSizesCardAndBlankPictures) {
  const FrameFormat& format = GetParam().format;
  const FrameSize size = format.size;
  const DecodedImage card = CompressedCard(785, 42, 5000, format);
  ASSERT_TRUE(ShowsTestCard(card, size));
  const auto asDefault = ShowsTestCard(card);
  EXPECT_FALSE(asDefault);
  EXPECT_NE(std::string(asDefault.message()).find("not 640 x 400"), std::string::npos)
      << asDefault.message();
  EXPECT_FALSE(ShowsTestCard(card, {size.widthPx + 1, size.heightPx}));
  EXPECT_FALSE(ShowsFrameNumber(card, 42, {size.widthPx, size.heightPx + 1}));

  // The card drawn for a taller frame, its bottom cut off to fit: the disc, the quadrants' edge
  // and the bottom texts all sit lower than this size's card has them.
  const FrameFormat taller{{size.widthPx, size.heightPx * 5 / 4}, format.quality};
  DecodedImage cut = CompressedCard(785, 42, 5000, taller);
  cut.height = size.heightPx;
  cut.rgb.resize(static_cast<std::size_t>(size.widthPx) * size.heightPx * 3);
  EXPECT_FALSE(ShowsTestCard(cut, size));

  for (const std::uint8_t grey : {0, 128, 255}) {
    DecodedImage blank = card;
    Fill(blank, 0, 0, blank.width, blank.height, grey);
    EXPECT_FALSE(ShowsTestCard(blank, size)) << "grey " << static_cast<int>(grey);
    EXPECT_FALSE(ShowsFrameNumber(blank, 42, size)) << "grey " << static_cast<int>(grey);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CardAtOtherFormats, ::testing::ValuesIn(OtherFormats()),
                         [](const ::testing::TestParamInfo<CardFormat>& info) {
                           return FormatName(info.param);
                         });

class BrokenCardAtOtherFormats : public ::testing::TestWithParam<std::tuple<CardFormat, Change>> {};

TEST_P(BrokenCardAtOtherFormats, FailsTheCheck) {
  const FrameFormat& format = std::get<0>(GetParam()).format;
  const Change& change = std::get<1>(GetParam());
  DecodedImage frame = CompressedCard(change.tickMs, 42, 5000, format);
  ASSERT_TRUE(ShowsTestCard(frame, format.size));
  change.apply(frame);
  EXPECT_FALSE(ShowsTestCard(frame, format.size));
}

INSTANTIATE_TEST_SUITE_P(Changes, BrokenCardAtOtherFormats,
                         ::testing::Combine(::testing::ValuesIn(OtherFormats()),
                                            ::testing::ValuesIn(Changes())),
                         [](const ::testing::TestParamInfo<std::tuple<CardFormat, Change>>& info) {
                           return FormatName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zv::test
