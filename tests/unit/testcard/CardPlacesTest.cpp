// Where the card's parts go at each size, and which sizes are accepted.
#include "testcard/CardPlaces.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "testcard/FrameSize.h"

namespace zv {
namespace {

struct PlacesCase {
  FrameSize size;
  CardPlaces expected;
};

void PrintTo(const PlacesCase& c, std::ostream* out) { *out << FrameSizeText(c.size); }

class CardPlacesSizes : public testing::TestWithParam<PlacesCase> {};

TEST_P(CardPlacesSizes, ScaleTheCardByItsTighterSideRoundingHalvesUp) {
  const PlacesCase& c = GetParam();
  EXPECT_EQ(CardPlacesFor(c.size), c.expected);
}

// Fields: size, split x and y, disc centre x and y, radius, em, frame number x, bottom texts' y,
// clock's right edge, clock's y.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CardPlacesSizes,
    testing::Values(
        // The card as it has always been.
        PlacesCase{{640, 400}, {{640, 400}, 320, 200, 320, 200, 150, 40, 10, 350, 630, 10}},
        // s = 1.8 from the height (1280 / 640 = 2 is looser).
        PlacesCase{{1280, 720}, {{1280, 720}, 640, 360, 640, 360, 270, 72, 18, 630, 1262, 18}},
        // s = 2.7: 150 s = 405, 40 s = 108, 10 s = 27, 50 s = 135.
        PlacesCase{{1920, 1080}, {{1920, 1080}, 960, 540, 960, 540, 405, 108, 27, 945, 1893, 27}},
        // Odd sizes: the middle is half a pixel up and left; s = 641 / 640, lengths round back.
        PlacesCase{{641, 401}, {{641, 401}, 320, 200, 320, 200, 150, 40, 10, 351, 631, 10}},
        // s = 0.15625 from the width: 23.4375, 6.25, 1.5625 (rounds to 2), 7.8125.
        PlacesCase{{100, 75}, {{100, 75}, 50, 37, 50, 37, 23, 6, 2, 67, 98, 2}},
        // s = 0.1: 15, 4, 1, 5.
        PlacesCase{{64, 40}, {{64, 40}, 32, 20, 32, 20, 15, 4, 1, 35, 63, 1}},
        // Tall: s = 0.625 from the width; 93.75, 25, 6.25, 31.25.
        PlacesCase{{400, 640}, {{400, 640}, 200, 320, 200, 320, 94, 25, 6, 609, 394, 6}},
        // A half exactly: s = 1.5 from the height; 10 s = 15, 50 s = 75, 150 s = 225.
        PlacesCase{{2400, 600}, {{2400, 600}, 1200, 300, 1200, 300, 225, 60, 15, 525, 2385, 15}},
        // 8K: s = 10.8 from the height.
        PlacesCase{{7680, 4320},
                   {{7680, 4320}, 3840, 2160, 3840, 2160, 1620, 432, 108, 3780, 7572, 108}}));

TEST(CardPlacesTest, HalvesRoundUp) {
  // s = 1.25: 10 s = 12.5 rounds to 13 and 150 s = 187.5 to 188.
  EXPECT_EQ(ScaleCardLength({800, 500}, 10), 13);
  EXPECT_EQ(ScaleCardLength({800, 500}, 150), 188);
  EXPECT_EQ(ScaleCardLength({800, 500}, 40), 50);
}

struct SizeText {
  const char* text;
  std::optional<FrameSize> parsed;
  bool allowed;
};

void PrintTo(const SizeText& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class FrameSizeTexts : public testing::TestWithParam<SizeText> {};

TEST_P(FrameSizeTexts, ParseAndLimits) {
  const SizeText& c = GetParam();
  const std::optional<FrameSize> parsed = ParseFrameSize(c.text);
  EXPECT_EQ(parsed, c.parsed);
  if (parsed) {
    EXPECT_EQ(FrameSizeAllowed(*parsed), c.allowed);
    EXPECT_EQ(ParseFrameSize(FrameSizeText(*parsed)), parsed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FrameSizeTexts,
    testing::Values(
        SizeText{"640x400", FrameSize{640, 400}, true},
        SizeText{"1920X1080", FrameSize{1920, 1080}, true},
        SizeText{"64x40", FrameSize{64, 40}, true},
        SizeText{"7680x4320", FrameSize{7680, 4320}, true},
        SizeText{"63x40", FrameSize{63, 40}, false}, SizeText{"64x39", FrameSize{64, 39}, false},
        SizeText{"7681x4320", FrameSize{7681, 4320}, false},
        SizeText{"7680x4321", FrameSize{7680, 4321}, false},
        // At most four times as long one way as the other.
        SizeText{"400x1600", FrameSize{400, 1600}, true},
        SizeText{"400x1601", FrameSize{400, 1601}, false},
        SizeText{"1601x400", FrameSize{1601, 400}, false}, SizeText{"640", std::nullopt, false},
        SizeText{"640x", std::nullopt, false}, SizeText{"x400", std::nullopt, false},
        SizeText{"-640x400", std::nullopt, false}, SizeText{"640x+400", std::nullopt, false},
        SizeText{"640 x 400", std::nullopt, false}, SizeText{"640x400x3", std::nullopt, false},
        SizeText{"99999999x400", std::nullopt, false}, SizeText{"", std::nullopt, false}));

}  // namespace
}  // namespace zv
