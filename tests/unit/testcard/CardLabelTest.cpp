// Where a camera's label goes, how it is cut, and that it hides nothing else of the card.
#include "testcard/CardLabel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testcard/CardGeometry.h"
#include "testcard/CardScene.h"
#include "testcard/DrawTestCard.h"
#include "testcard/OpaqueText.h"
#include "testcard/TBitmap.h"

namespace zv {
namespace {

// Labels that reach furthest each way: the widest glyphs, ink left of the pen, below the
// baseline and above the cell, a full 24 characters and more.
const std::vector<std::string>& ReachingLabels() {
  static const std::vector<std::string> labels = {
      "CAM 1",
      "WWWWWWWWWWWWWWWWWWWWWWWW",
      "@@@@@@@@@@@@@@@@@@@@@@@@@@@@",
      "jjjjjjjjjjjj",
      "||||__||__||",
      "%%%%%%%%%%%%%%%%%%%%%%%%",
      "ÀÉ\x01\x7f CAM 7",
      "iiiiiiiiiiiiiiiiiiiiiiiiiiii",
  };
  return labels;
}

TEST(CardLabelTest, AShortLabelIsPlacedWholeInTheTopLeftCornerWhiteOnBlack) {
  const CardGeometry& geometry = CardGeometry::Default();
  const PlacedText label = PlaceLabel(geometry, "CAM 1");
  EXPECT_EQ(std::string_view(label.chars.data(), static_cast<std::size_t>(label.length)), "CAM 1");
  EXPECT_EQ(label.x, 10);
  EXPECT_EQ(label.y, 10);
  EXPECT_EQ(label.ink, 255);
  EXPECT_EQ(label.background, 0);
  EXPECT_EQ(label.atlas, &geometry.Atlas());
}

// With Linux's font (a 46-pixel cell; GDI's is 44, and its bound ends at 276), at 640 x 400 the
// label's rows are those of its cell, 10 to 55, and the disc (centre (320, 200), radius 150)
// reaches rows 50 on. In row 55, doubled y = 2 x 55 + 1 - 400 = -289 and the outline's outer
// edge is at doubled radius 301: the columns whose doubled x is within 83 (83^2 < 301^2 - 289^2
// = 7080 < 85^2), the first of them x = (640 - 1 - 83) / 2 = 278. So the label's reach ends by
// x = 278 - 10 = 268, before the middle's 320 - 10. Some glyphs' ink starts a pixel left of
// their pen, so the bound starts at x = 9.
TEST(CardLabelTest, AtTheCardsOwnSizeTheBoundEndsTenPixelsBeforeTheDiscInItsRows) {
  const CardGeometry& geometry = CardGeometry::Default();
  const PixelBox bound = LabelBound(geometry);
  EXPECT_EQ(bound, (PixelBox{9, 10, 268, 56}));
  EXPECT_EQ(geometry.Disc().Row(55).outerFirst, 278);
  EXPECT_EQ(bound.bottom, 10 + geometry.Atlas().CellHeightPx());
}

TEST(CardLabelTest, ALongLabelIsCutAtTheLastCharacterThatFits) {
  const CardGeometry& geometry = CardGeometry::Default();
  const std::string text = "CAMERA 12 NORTH GATE PARKING";
  const PlacedText label = PlaceLabel(geometry, text);
  ASSERT_GT(label.length, 0);
  ASSERT_LT(label.length, static_cast<int>(text.size()));
  EXPECT_EQ(std::string_view(label.chars.data(), static_cast<std::size_t>(label.length)),
            std::string_view(text).substr(0, static_cast<std::size_t>(label.length)));
  const int limit = LabelBound(geometry).right;
  EXPECT_LE(label.reach.right, limit);
  // One more character would have reached past the limit.
  const PlacedText longer = PlaceText(
      geometry.Atlas(), std::string_view(text).substr(0, label.length + 1U), 10, 10, 255, 0);
  EXPECT_GT(longer.reach.right, limit);
}

TEST(CardLabelTest, LabelsAreCutAtTwentyFourCharacters) {
  const PlacedText label = PlaceLabel(CardGeometry::For({1920, 1080}), std::string(40, 'i'));
  EXPECT_EQ(label.length, 24);
}

TEST(CardLabelTest, AnEmptyLabelPlacesNothing) {
  const PlacedText label = PlaceLabel(CardGeometry::Default(), "");
  EXPECT_EQ(label.length, 0);
  EXPECT_TRUE(label.reach.Empty());
}

class CardLabelSizes : public testing::TestWithParam<FrameSize> {};

// Whatever its text, the label stays within its bound, and the bound, with the gap it keeps,
// meets neither the disc's pixels, the clock's widest reach nor the middle.
TEST_P(CardLabelSizes, TheLabelHidesNeitherTheDiscTheClockNorTheMiddle) {
  const CardGeometry& geometry = CardGeometry::For(GetParam());
  const CardPlaces& places = geometry.Places();
  const PixelBox bound = LabelBound(geometry);
  const int gap = ScaleCardLength(places.size, 10);
  ASSERT_FALSE(bound.Empty());
  EXPECT_LE(bound.right + gap, places.splitX);
  EXPECT_LE(bound.bottom, places.splitY);

  // Every pixel from the bound's left to the gap past it lies outside the disc's outline, whose
  // outer edge is at doubled radius 2R + 1: the disc paints none of them, whatever its points.
  const DiscOutline& disc = geometry.Disc();
  int checked = 0;
  for (int y = bound.top; y < bound.bottom; ++y) {
    for (int x = std::max(0, bound.left); x < bound.right + gap; ++x) {
      const int dx = disc.DoubledX(x);
      const int dy = disc.DoubledY(y);
      ASSERT_GT(dx * dx + dy * dy, disc.RimOuterSquared()) << x << ", " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);

  // The clock at its widest, for any of its ten-digit values, with the gap before it.
  for (const std::uint32_t tick : {4294967295U, 1000000000U, 2888888888U}) {
    const PixelBox clock = MakeCardScene(geometry, tick, 1, 0).clock.reach;
    EXPECT_LE(bound.right + gap, clock.left) << tick;
  }

  for (const std::string& text : ReachingLabels()) {
    const PlacedText label = PlaceLabel(geometry, text);
    EXPECT_EQ(label.x, places.frameNumberX) << text;
    EXPECT_EQ(label.y, places.clockY) << text;
    const PixelBox& reach = label.reach;
    if (reach.Empty()) continue;
    EXPECT_GE(reach.left, bound.left) << text;
    EXPECT_GE(reach.top, bound.top) << text;
    EXPECT_LE(reach.right, bound.right) << text;
    EXPECT_LE(reach.bottom, bound.bottom) << text;
  }
}

// The label changes the card only within its reach, and without one every pixel is as before.
TEST_P(CardLabelSizes, DrawingTheLabelChangesOnlyItsReach) {
  const FrameSize size = GetParam();
  const CardGeometry& geometry = CardGeometry::For(size);
  TBitmap plain(size.widthPx, size.heightPx);
  TBitmap labelled(size.widthPx, size.heightPx);
  constexpr std::uint32_t kTickMs = 123456;
  DrawTestCard(plain, kTickMs, 77, 22000);
  for (const std::string& text : ReachingLabels()) {
    DrawTestCard(labelled, kTickMs, 77, 22000, text);
    const PixelBox reach = PlaceLabel(geometry, text).reach;
    int changed = 0;
    int outside = 0;
    for (int y = 0; y < size.heightPx; ++y) {
      for (int x = 0; x < size.widthPx; ++x) {
        const std::uint8_t before = plain.Pixels()[y * plain.Stride() + 4 * x + 1];
        const std::uint8_t after = labelled.Pixels()[y * labelled.Stride() + 4 * x + 1];
        if (before == after) continue;
        ++changed;
        outside += reach.Intersects({x, y, x + 1, y + 1}) ? 0 : 1;
      }
    }
    EXPECT_EQ(outside, 0) << text;
    // Every label here has at least one printable character that fits.
    EXPECT_GT(changed, 0) << text;
  }
  // Nothing, or nothing printable, draws nothing.
  for (const std::string_view text : {std::string_view(), std::string_view("\x01\x80\xff\x7f")}) {
    DrawTestCard(labelled, kTickMs, 77, 22000, text);
    EXPECT_EQ(
        std::vector<std::uint8_t>(labelled.Pixels(),
                                  labelled.Pixels() + size.heightPx * labelled.Stride()),
        std::vector<std::uint8_t>(plain.Pixels(), plain.Pixels() + size.heightPx * plain.Stride()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CardLabelSizes,
                         testing::Values(FrameSize{640, 400}, FrameSize{1920, 1080},
                                         FrameSize{400, 640}, FrameSize{64, 40},
                                         FrameSize{641, 401}, FrameSize{2560, 640},
                                         FrameSize{160, 40}, FrameSize{64, 256}),
                         [](const testing::TestParamInfo<FrameSize>& info) {
                           return FrameSizeText(info.param);
                         });

}  // namespace
}  // namespace zv
