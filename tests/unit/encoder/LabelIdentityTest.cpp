// Frames with a camera's label: every frame of the incremental encoder is still libjpeg's file of
// the whole card drawn with that label, at every size, whatever the label's characters and
// however the clock moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "testcard/CardLabel.h"
#include "tests/support/ReferenceJpeg.h"
#include "tests/support/SameFile.h"

namespace zv {
namespace {

using test::EveryFrameMatchesTheReference;
using test::ReferenceJpeg;
using test::SameFile;

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Sanitizer builds run the coders unoptimised and instrumented: they check fewer frames.
#ifdef ZV_SANITIZED_BUILD
constexpr int kFrames = 3;
#else
constexpr int kFrames = 12;
#endif

// Every printable character a label can use, in labels short enough to be drawn whole.
constexpr std::size_t kPrintableLabelChars = 8;

std::vector<std::string> PrintableLabels() {
  std::vector<std::string> labels(1);
  for (char c = GlyphAtlas::kFirstCharacter; c <= GlyphAtlas::kLastCharacter; ++c) {
    if (labels.back().size() == kPrintableLabelChars) labels.emplace_back();
    labels.back() += c;
  }
  return labels;
}

struct LabelCase {
  std::string name;
  FrameFormat format;
  std::string label;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
  *out << FrameSizeText(c.format.size) << " q" << c.format.quality << " \"" << c.label << '"';
}

std::vector<LabelCase> Cases() {
  const FrameFormat card{{640, 400}, 90};
  std::vector<LabelCase> cases = {
      {"Cam1", card, "CAM 1"},
      {"Cut", card, "CAMERA 12 NORTH GATE PARKING LOT"},
      {"Percent", card, "100% %d %s %% %n"},
      {"Hd", {{1280, 720}, 75}, "CAM 7 WWW @@@ jjj ___"},
      {"Odd", {{641, 401}, 90}, "Odd size |||| ~~~~ {}"},
      {"Tall", {{400, 640}, 90}, "Tall camera 400"},
      {"Smallest", {{64, 40}, 90}, "CAM 12"},
      // The clock's field keeps an MCU the label reaches, and draws the label there.
      {"SharedWithClock", {{72, 50}, 90}, "########W@M"},
  };
  const std::vector<std::string> printable = PrintableLabels();
  for (std::size_t i = 0; i < printable.size(); ++i) {
    cases.push_back({"Printable" + std::to_string(i), card, printable[i]});
  }
  return cases;
}

class LabelIdentity : public testing::TestWithParam<LabelCase> {};

// One connection's frames at three clock steps (a fast reader, 25 frames a second, big jumps:
// the disc moves every frame at the last two), with frame numbers over the wrap and rates at
// their widest, compared one by one with the reference.
TEST_P(LabelIdentity, EveryFrameEqualsLibjpegsFileOfTheWholeLabelledCard) {
  const LabelCase& c = GetParam();
  const int placed = PlaceLabel(CardGeometry::For(c.format.size), c.label).length;
  ASSERT_GT(placed, 0);
  // The printable characters' labels are drawn whole, so that every character is seen.
  if (c.name.starts_with("Printable")) {
    EXPECT_EQ(placed, static_cast<int>(c.label.size()));
  }
  EXPECT_TRUE(EveryFrameMatchesTheReference(c.format, c.label, kFrames,
                                            {0, 1023, 1536, 1048063, 1572863, kMaxInt, kMinInt}));
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelIdentity, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LabelCase>& info) {
                           return info.param.name;
                         });

// At 72 x 50 the clock's field keeps an MCU of the label's bound; the case above covers it.
TEST(LabelIdentityTest, AtSomeSizesAnotherFieldDrawsPartOfTheLabel) {
  const FrameFormat format{{72, 50}, 90};
  const McuLayout& layout = CardCodec::For(format, LabelField::Reserved).Layout();
  const PixelBox reach = PlaceLabel(CardGeometry::For(format.size), "########W@M").reach;
  int byClock = 0;
  for (int i = 0; i < layout.Count(); ++i) {
    if (layout.Box(i).Intersects(reach) && layout.Owner(i) == McuOwner::Clock) ++byClock;
  }
  EXPECT_GT(byClock, 0);
}

// Cameras with different labels share one codec of their format and each get their own frames;
// the codec keeps one field for all of them.
TEST(LabelIdentityTest, CamerasWithDifferentLabelsShareOneCodec) {
  const FrameFormat format{{640, 400}, 90};
  const CardCodec& codec = CardCodec::For(format, LabelField::Reserved);
  EXPECT_EQ(&codec, &CardCodec::For(format, LabelFieldFor("CAM 2")));
  EXPECT_NE(&codec, &CardCodec::Default());
  const std::vector<std::string> labels = {"CAM 1", "CAM 22", "Garage door (east)"};
  // Neither is copied or moved: a deque makes each in place.
  std::deque<CardEncoder> cards;
  std::deque<ReferenceJpeg> references;
  std::vector<TMemoryStream> streams(labels.size());
  for (const std::string& label : labels) {
    cards.emplace_back(codec, label);
    references.emplace_back(format, label);
  }
  for (int i = 0; i < kFrames; ++i) {
    const auto tick = static_cast<std::uint32_t>(500000 + 41 * i);
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const auto number = static_cast<std::int32_t>(i + 1 + 1000 * static_cast<int>(k));
      cards[k].Draw(tick, number, i * 999);
      cards[k].Code();
      cards[k].Save(streams[k]);
      ASSERT_TRUE(SameFile(streams[k].Bytes(), references[k].Encode(tick, number, i * 999)))
          << labels[k] << ", frame " << i;
    }
  }
}

// A label given to a codec that keeps no field for it still comes out exact (each frame is made
// whole), and a codec with a label field serves a camera without a label exactly too.
TEST(LabelIdentityTest, ALabelAndItsFieldDoNotDependOnEachOther) {
  const FrameFormat format{{640, 400}, 90};
  struct Pairing {
    LabelField field;
    std::string label;
  };
  for (const Pairing& pairing :
       {Pairing{LabelField::None, "CAM 3"}, Pairing{LabelField::Reserved, ""}}) {
    CardEncoder card(CardCodec::For(format, pairing.field), pairing.label);
    ReferenceJpeg reference(format, pairing.label);
    TMemoryStream stream;
    for (int i = 0; i < kFrames; ++i) {
      const auto tick = static_cast<std::uint32_t>(90000 + 40 * i);
      card.Draw(tick, i, 5000);
      card.Code();
      card.Save(stream);
      ASSERT_TRUE(SameFile(stream.Bytes(), reference.Encode(tick, i, 5000)))
          << '"' << pairing.label << "\", frame " << i;
    }
  }
}

}  // namespace
}  // namespace zv
