// The card's texts drawn from the glyph atlas match what cairo_show_text draws on the canvas.
#include "testcard/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "testcard/Color.h"
#include "testcard/OpaqueText.h"
#include "testcard/TBitmap.h"

namespace zv {
namespace {

std::unique_ptr<TBitmap> CardBitmap() {
  auto bitmap = std::make_unique<TBitmap>(kFrameWidthPx, kFrameHeightPx);
  bitmap->Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  return bitmap;
}

// Every printable ASCII character, which a label may use.
std::string AllCharacters() {
  std::string all;
  for (char c = GlyphAtlas::kFirstCharacter; c <= GlyphAtlas::kLastCharacter; ++c) all += c;
  return all;
}

TEST(GlyphAtlasTest, MetricsAndAdvancesAreTheCanvasOnes) {
  const auto bitmap = CardBitmap();
  TCanvas& canvas = bitmap->Canvas();
  const GlyphAtlas& atlas = CardGeometry::Default().Atlas();
  EXPECT_EQ(atlas.AscentPx(), canvas.AscentPx());
  EXPECT_EQ(atlas.CellHeightPx(), canvas.CellHeightPx());
  // Liberation Sans at a 40-pixel em, hinted.
  EXPECT_EQ(atlas.AscentPx(), 37);
  EXPECT_EQ(atlas.CellHeightPx(), 37 + 9);
  EXPECT_EQ(TextWidthPx(CardGeometry::Default().Atlas(), "0123456789"), 10 * 22);

  const std::string all = AllCharacters();
  EXPECT_EQ(all.size(), 95U);
  for (const char c : all) {
    const std::string_view one(&c, 1);
    EXPECT_EQ(atlas.At(c).advancePx, canvas.TextWidth(one)) << "'" << c << "'";
    EXPECT_EQ(atlas.At(c).ink.Empty(), c == ' ') << "'" << c << "'";
  }
  // Whole texts too: Cairo's toy text places glyphs by their advances alone, without kerning.
  for (const std::string_view text :
       {"-2147483648", "4294967295", "1023 octets/s", "1 Kb/s", "1023 Mb/s", "2 Gb/s"}) {
    EXPECT_EQ(TextWidthPx(CardGeometry::Default().Atlas(), text), canvas.TextWidth(text)) << text;
  }
  // A character outside printable ASCII (a control character, a byte of UTF-8) has neither ink
  // nor advance, and so draws nothing.
  for (const char c : {'\0', '\t', '\n', '\x1f', '\x7f', '\x80', '\xc3', '\xff'}) {
    EXPECT_EQ(atlas.At(c).advancePx, 0) << static_cast<int>(c);
    EXPECT_TRUE(atlas.At(c).ink.Empty()) << static_cast<int>(c);
  }
}

struct TextCase {
  const char* name;
  const char* text;
  Color ink;
  Color background;
  // The ground around the cell, over which ink that leaves the cell is laid.
  std::uint8_t ground;
};

class AtlasTextTest : public testing::TestWithParam<TextCase> {};

// Draws the text with cairo_show_text through the canvas and with the atlas into a grey frame,
// on the same ground, and compares every pixel of the frame. Inside the cell the glyphs lie on
// the plain background, where Cairo's blend and the atlas's give the same rounded value, and
// the pixels are identical. Outside it, where ink would lie over another grey, Cairo rounds
// its two products apart, so the two could differ by one step; the card's glyphs stay inside
// their cells, and these texts measured identical there too.
TEST_P(AtlasTextTest, MatchesCairoShowTextWithinOneStep) {
  const TextCase& c = GetParam();
  constexpr int kX = 23;
  constexpr int kY = 17;
  const auto bitmap = CardBitmap();
  TCanvas& canvas = bitmap->Canvas();
  const Color ground{c.ground, c.ground, c.ground};
  canvas.SelectPen(ground);
  canvas.SelectBrush(ground);
  canvas.Rectangle(0, 0, kFrameWidthPx, kFrameHeightPx);
  canvas.SetTextColor(c.ink);
  canvas.SetTextBackground(c.background);
  canvas.TextOut(kX, kY, c.text);

  std::vector<std::uint8_t> grey(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx,
                                 c.ground);
  const GreyWindow window{grey.data(), kFrameWidthPx, {0, 0, kFrameWidthPx, kFrameHeightPx}};
  RenderText(PlaceText(CardGeometry::Default().Atlas(), c.text, kX, kY, c.ink.g, c.background.g),
             window);

  const PixelBox cell{kX, kY, kX + TextWidthPx(CardGeometry::Default().Atlas(), c.text),
                      kY + CardGeometry::Default().Atlas().CellHeightPx()};
  int largest = 0;
  int largestInCell = 0;
  int differing = 0;
  int inked = 0;
  for (int y = 0; y < kFrameHeightPx; ++y) {
    const std::uint8_t* row = bitmap->Pixels() + static_cast<std::ptrdiff_t>(y) * bitmap->Stride();
    for (int x = 0; x < kFrameWidthPx; ++x) {
      const int cairo = row[4 * x + 1];
      const int atlas = grey[static_cast<std::size_t>(y) * kFrameWidthPx + x];
      const int difference = std::abs(cairo - atlas);
      largest = std::max(largest, difference);
      if (cell.Intersects({x, y, x + 1, y + 1}))
        largestInCell = std::max(largestInCell, difference);
      differing += difference != 0;
      inked += cairo != c.ground && cairo != c.background.g;
    }
  }
  EXPECT_EQ(largestInCell, 0) << differing << " pixels differ";
  EXPECT_LE(largest, 1) << differing << " pixels differ";
  // The comparison saw the glyphs.
  EXPECT_GT(inked, 100);
}

INSTANTIATE_TEST_SUITE_P(
    CardTexts, AtlasTextTest,
    testing::Values(TextCase{"Digits", "0123456789", kBlack, kWhite, 255},
                    TextCase{"Negative", "-2147483648", kBlack, kWhite, 0},
                    TextCase{"Octets", "1023 octets/s", kWhite, kBlack, 0},
                    TextCase{"Units", "1 Kb/s 2 Mb/s 3 Gb/s", kWhite, kBlack, 255},
                    TextCase{"LongOnGrey", "4294967295 octets/s", kBlack, kWhite, 128},
                    TextCase{"UnitsOnGrey", "-0 Kb/s Mb/s Gb/s", kWhite, kBlack, 77},
                    // Labels: every printable character, white on the black top-left quarter,
                    // each text within PlacedText's 24 characters and the frame's width.
                    // Letters whose ink meets a neighbour's (v, w, x, y) are kept apart by
                    // spaces: Cairo lays overlapping glyphs as one mask, the atlas one by one.
                    TextCase{"LabelSigns", "CAM 7 !\"#$%&'()*+,.:;<=>", kWhite, kBlack, 0},
                    TextCase{"LabelMoreSigns", "?@[\\]^_`{|}~ 100%", kWhite, kBlack, 0},
                    TextCase{"LabelUpperFirst", "ABCDEFGHIJKLMN", kWhite, kBlack, 0},
                    TextCase{"LabelUpperLast", "OPQRSTUVWXYZ", kWhite, kBlack, 0},
                    TextCase{"LabelLowerFirst", "abcdefghijklm", kWhite, kBlack, 0},
                    TextCase{"LabelLowerMiddle", "nopqrs", kWhite, kBlack, 0},
                    TextCase{"LabelLowerLast", "t u v w x y z", kWhite, kBlack, 0}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
