// The frames a connection sends are the files libjpeg makes from the whole card drawn for each
// frame, byte for byte, however the frames follow one another.
#include "encoder/CardEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/Error.h"
#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/DiscMcus.h"
#include "encoder/McuLayout.h"
#include "encoder/TextMcuCache.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardLabel.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"
#include "tests/support/SameFile.h"

namespace zv {
namespace {

using test::SameFile;

// Sanitizer builds run a few times slower; they take every tenth frame of each sequence.
#ifdef ZV_SANITIZED_BUILD
constexpr int kThinning = 10;
#else
constexpr int kThinning = 1;
#endif

constexpr std::uint32_t kTurnMs = 6284;  // 2 pi seconds, rounded up
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// The reference: the whole card drawn on a bitmap and compressed by libjpeg.
class ReferenceEncoder {
 public:
  ReferenceEncoder() { bitmap_.Canvas().SetFont(kCardFontFamily, kCardFontEmPx); }

  std::vector<std::uint8_t> Encode(std::uint32_t tickMs, std::int32_t frameNumber,
                                   std::int32_t rate) {
    DrawTestCard(bitmap_, tickMs, frameNumber, rate);
    image_.Assign(bitmap_);
    TMemoryStream stream;
    image_.SaveToStream(stream);
    return stream.Bytes();
  }

 private:
  TBitmap bitmap_{kFrameWidthPx, kFrameHeightPx};
  TJPEGImage image_;
};

// A connection's encoder with the stream it keeps from frame to frame, as a worker has them.
class Connection {
 public:
  const std::vector<std::uint8_t>& Encode(std::uint32_t tickMs, std::int32_t frameNumber,
                                          std::int32_t rate) {
    card_.Draw(tickMs, frameNumber, rate);
    card_.Code();
    card_.Save(stream_);
    return stream_.Bytes();
  }
  // Something else empties the stream; the next frame must still be whole.
  void ClearStream() { stream_.Clear(); }

 private:
  CardEncoder card_;
  TMemoryStream stream_;
};

struct Frame {
  std::uint32_t tickMs;
  std::int32_t frameNumber;
  std::int32_t rate;
};

// A connection's frames: the clock advancing by `stepMs` from `firstTickMs`, the frame number
// counting up from `firstNumber` (wrapping to negative), and the rate changing every
// `rateEvery` frames through `rates`.
struct Sequence {
  const char* name;
  std::uint32_t firstTickMs;
  std::uint32_t stepMs;
  int frames;
  std::int32_t firstNumber;
  std::vector<std::int32_t> rates;
  int rateEvery;

  [[nodiscard]] Frame At(int i) const {
    const auto number = static_cast<std::uint32_t>(firstNumber) + static_cast<std::uint32_t>(i);
    return {firstTickMs + stepMs * static_cast<std::uint32_t>(i), static_cast<std::int32_t>(number),
            rates[static_cast<std::size_t>(i / rateEvery) % rates.size()]};
  }
};

void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const std::vector<std::int32_t> kEveryRate = {
    0, 1023, 1024, 1535, 1536, 1048063, 1048064, 1572863, kMaxInt, kMinInt, -1, 123456789, 22000};

class SequenceTest : public testing::TestWithParam<Sequence> {};

TEST_P(SequenceTest, EveryFrameEqualsLibjpegsFileOfTheWholeCard) {
  const Sequence& sequence = GetParam();
  ReferenceEncoder reference;
  Connection connection;
  int compared = 0;
  for (int i = 0; i < sequence.frames; ++i) {
    const Frame frame = sequence.At(i);
    if (i % 101 == 100) connection.ClearStream();
    const std::vector<std::uint8_t>& fast =
        connection.Encode(frame.tickMs, frame.frameNumber, frame.rate);
    // Every frame goes through the connection's encoder, but only some are compared in the
    // slower builds.
    if (i % kThinning != 0) continue;
    ++compared;
    ASSERT_EQ(fast, reference.Encode(frame.tickMs, frame.frameNumber, frame.rate))
        << sequence.name << ": frame " << i << " (tick " << frame.tickMs << ", number "
        << frame.frameNumber << ", rate " << frame.rate << ")";
  }
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, SequenceTest,
    testing::Values(
        // A whole turn of the disc, a few milliseconds at a time, as a fast reader sees it.
        Sequence{"turn in 3 ms steps", 0, 3, kTurnMs / 3, 1, kEveryRate, 97},
        // A whole turn at 25 frames per second, as a paced reader sees it.
        Sequence{"turn in 40 ms steps", 123456, 40, kTurnMs / 40 + 1, 1, kEveryRate, 7},
        // Every millisecond for a while, with frame numbers crossing the wrap to negative.
        Sequence{"1 ms steps over the wrap", 1000, 1, 700, kMaxInt - 350, kEveryRate, 50},
        // The same tick again and again: only the frame number changes.
        Sequence{"one tick", 77777, 0, 300, 99990, {0}, 1},
        // A clock near its own wrap, with its widest value and the widest numbers.
        Sequence{"clock wrap", 4294967295U - 200, 1, 400, kMinInt, kEveryRate, 13},
        // Big jumps of the clock: every frame a different position and width.
        Sequence{"jumps", 5, 999983, 400, -5, kEveryRate, 3}),
    [](const testing::TestParamInfo<Sequence>& info) {
      return "Case" + std::to_string(info.index);
    });

// Connections that share the disc's codes still get exactly their own frames, whichever of them
// coded a position first, also when they run at the same time.
TEST(CardEncoderTest, ConnectionsRunningTogetherEachGetTheirOwnExactFrames) {
  constexpr int kThreads = 4;
  const int frames = 400 / kThinning;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, frames, &mismatches] {
      ReferenceEncoder reference;
      Connection connection;
      for (int i = 0; i < frames; ++i) {
        // Each thread takes the same stretch of the turn with its own numbers and rates.
        const auto tick = static_cast<std::uint32_t>(900000 + i * 11);
        const std::int32_t number = i + 1 + t * 1000;
        const std::int32_t rate = t * 70000 + i;
        if (connection.Encode(tick, number, rate) != reference.Encode(tick, number, rate)) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

// Connections on threads drawing at the same ticks, as paced streams whose frames fall due in
// the same millisecond do, each with its own frame number and rate: they find one another's
// text MCUs in the format's shared cache, and each still gets exactly its own frames.
TEST(CardEncoderTest, ConnectionsAtTheSameTicksShareTextCodesAndGetTheirOwnFrames) {
  constexpr int kThreads = 4;
  const int frames = 120 / kThinning;
  const TextMcuCache::Counts before = CardCodec::Default().TextMcus().Totals();
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, frames, &mismatches] {
      ReferenceEncoder reference;
      Connection connection;
      for (int i = 0; i < frames; ++i) {
        const auto tick = static_cast<std::uint32_t>(3100000 + i * 40);
        const std::int32_t number = 5000 * t + 17 * i;
        const std::int32_t rate = 1000000 + t;
        if (connection.Encode(tick, number, rate) != reference.Encode(tick, number, rate)) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
  const TextMcuCache::Counts after = CardCodec::Default().TextMcus().Totals();
  EXPECT_GT(after.hits - before.hits, after.misses - before.misses);
}

// Frames drawn one after another with no Code between them: `saved` are each drawn, coded and
// saved first, then `drawn` are drawn in turn before one Code and Save. What every Draw changed
// counts, so the file is that of the last frame drawn.
struct Redraws {
  const char* name;
  std::vector<Frame> saved;
  std::vector<Frame> drawn;
};

void PrintTo(const Redraws& redraws, std::ostream* out) { *out << redraws.name; }

class RedrawTest : public testing::TestWithParam<Redraws> {};

TEST_P(RedrawTest, TheFileIsTheLastFrameDrawn) {
  const Redraws& redraws = GetParam();
  CardEncoder card;
  TMemoryStream stream;
  for (const Frame& frame : redraws.saved) {
    card.Draw(frame.tickMs, frame.frameNumber, frame.rate);
    card.Code();
    card.Save(stream);
  }
  for (const Frame& frame : redraws.drawn) card.Draw(frame.tickMs, frame.frameNumber, frame.rate);
  card.Code();
  card.Save(stream);
  const Frame& last = redraws.drawn.back();
  ReferenceEncoder reference;
  EXPECT_TRUE(SameFile(stream.Bytes(), reference.Encode(last.tickMs, last.frameNumber, last.rate)));
}

INSTANTIATE_TEST_SUITE_P(
    DrawsBeforeCode, RedrawTest,
    testing::Values(
        // A new encoder: the second Draw changes nothing, the first drew everything.
        Redraws{"one frame drawn twice", {}, {{1000, 1, 0}, {1000, 1, 0}}},
        // The second Draw changes only the last digit; the first changed the second one.
        Redraws{"a number drawn again", {{1000, 1234, 0}}, {{1000, 1334, 0}, {1000, 1335, 0}}},
        // The first Draw moves the disc and changes the clock from its second digit on, the
        // second Draw changes only the clock's last digit.
        Redraws{"a clock drawn again", {{1000, 1, 0}}, {{1500, 1, 0}, {1501, 1, 0}}},
        // Every text and the disc change and change back.
        Redraws{"a frame drawn and undone", {{1000, 1, 0}}, {{5000, 77, 99999}, {1000, 1, 0}}}),
    [](const testing::TestParamInfo<Redraws>& info) {
      return "Case" + std::to_string(info.index);
    });

// Another encoder's file of the same size, in the stream's same storage, is still not this
// encoder's: the next frame must not keep any of its rows.
TEST(CardEncoderTest, AStreamAnotherEncoderWroteLastIsWrittenWhole) {
  CardEncoder card;
  TMemoryStream stream;
  card.Draw(1000, 1, 0);
  card.Code();
  card.Save(stream);
  const std::size_t size = stream.Size();

  // A frame of another encoder with another clock and disc, whose file happens to be as long,
  // from a whole turn of the disc.
  CardEncoder other;
  TMemoryStream scratch;
  bool sameSize = false;
  for (std::uint32_t tick = 2000; tick < 2000 + kTurnMs && !sameSize; ++tick) {
    other.Draw(tick, 1, 0);
    other.Code();
    other.Save(scratch);
    sameSize = scratch.Size() == size;
  }
  ASSERT_TRUE(sameSize) << "no other frame's file has the first one's " << size << " bytes";
  other.Save(stream);
  ASSERT_EQ(stream.Size(), size);

  // Only the frame number changes, at the bottom of the frame.
  card.Draw(1000, 2, 0);
  card.Code();
  card.Save(stream);
  ReferenceEncoder reference;
  EXPECT_TRUE(SameFile(stream.Bytes(), reference.Encode(1000, 2, 0)));
}

TEST(CardEncoderTest, SavingAFrameThatWasNeverCodedIsTheEmptyImageError) {
  CardEncoder card;
  TMemoryStream stream;
  EXPECT_THROW(card.Save(stream), Exception);
  card.Draw(0, 1, 0);
  EXPECT_THROW(card.Save(stream), Exception);
  card.Code();
  card.Save(stream);
  EXPECT_GT(stream.Size(), 1000U);
}

// The fields hold the widest texts, and the disc's MCUs are the ones it can reach outside them.
// At 640 x 400 the fields are the ones the card has always had.
TEST(McuLayoutTest, FieldsAtTheCardsOwnSizeAreTheCardsFields) {
  const McuLayout& layout = CardCodec::Default().Layout();
  EXPECT_EQ(layout.FrameNumberField(), (McuRect{0, 21, 16, 4}));
  EXPECT_EQ(layout.ClockField(), (McuRect{25, 0, 15, 4}));
  EXPECT_EQ(layout.RateField(), (McuRect{16, 21, 24, 4}));
}

class McuLayoutSizes : public testing::TestWithParam<FrameSize> {};

TEST_P(McuLayoutSizes, FieldsHoldTheirWidestTextsAndDoNotOverlap) {
  const CardGeometry& geometry = CardGeometry::For(GetParam());
  const McuLayout layout(geometry);
  const PixelBox frame = geometry.FrameBox();
  const auto holds = [&](const McuRect& field, const PixelBox& reach) {
    const PixelBox box = field.Box();
    const PixelBox inFrame = reach.Intersection(frame);
    return inFrame.left >= box.left && inFrame.top >= box.top && inFrame.right <= box.right &&
           inFrame.bottom <= box.bottom;
  };
  EXPECT_FALSE(layout.FrameNumberField().Box().Intersects(layout.RateField().Box()));
  EXPECT_FALSE(layout.ClockField().Box().Intersects(layout.RateField().Box()));
  EXPECT_FALSE(layout.ClockField().Box().Intersects(layout.FrameNumberField().Box()));
  // The widest numbers, and the widest rate a connection can reach (in kilobytes a second).
  for (const CardScene& scene : {MakeCardScene(geometry, 4294967295U, kMinInt, 1048063),
                                 MakeCardScene(geometry, 4294967295U, kMaxInt, 1023)}) {
    EXPECT_TRUE(holds(layout.FrameNumberField(), scene.frameNumber.reach));
    EXPECT_TRUE(holds(layout.ClockField(), scene.clock.reach));
    EXPECT_TRUE(holds(layout.RateField(), scene.rate.reach));
  }
  int disc = 0;
  for (const McuOwner owner : layout.Owners()) disc += owner == McuOwner::Disc ? 1 : 0;
  EXPECT_EQ(disc, layout.DiscMcuCount());
  EXPECT_GT(disc, 0);
  EXPECT_EQ(layout.Count(), ((frame.right + 15) / 16) * ((frame.bottom + 15) / 16));
}

INSTANTIATE_TEST_SUITE_P(Sizes, McuLayoutSizes,
                         testing::Values(FrameSize{640, 400}, FrameSize{1280, 720},
                                         FrameSize{1920, 1080}, FrameSize{641, 401},
                                         FrameSize{100, 75}, FrameSize{64, 40}, FrameSize{400, 640},
                                         FrameSize{7680, 4320}, FrameSize{1600, 400},
                                         FrameSize{100, 400}));

// What the layout of frames without a label has always been at these sizes: its fields, how
// many pieces, and an FNV-1a digest of every piece, owner and ordinal.
struct LayoutPrint {
  FrameSize size;
  McuRect frameNumber;
  McuRect clock;
  McuRect rate;
  std::size_t pieces;
  std::uint64_t digest;
};

std::uint64_t LayoutDigest(const McuLayout& layout) {
  std::uint64_t digest = 1469598103934665603ULL;
  const auto mix = [&](std::int64_t value) {
    digest = (digest ^ static_cast<std::uint64_t>(value)) * 1099511628211ULL;
  };
  for (const McuPiece& piece : layout.Pieces()) {
    mix(static_cast<int>(piece.owner));
    mix(piece.firstMcu);
    mix(piece.count);
    mix(piece.ordinal);
  }
  for (const McuOwner owner : layout.Owners()) mix(static_cast<int>(owner));
  for (const std::int32_t ordinal : layout.Ordinals()) mix(ordinal);
  return digest;
}

// The glyphs a label may use do not move the other texts' fields, and without a label there is
// no label field: the layout, and so every piece of the file, is the one the card always had.
TEST(McuLayoutTest, WithoutALabelTheLayoutIsTheCardsOwn) {
  const std::vector<LayoutPrint> prints = {
      {{640, 400}, {0, 21, 16, 4}, {25, 0, 15, 4}, {16, 21, 24, 4}, 276, 1362240540542374912ULL},
      {{1280, 720}, {1, 39, 27, 6}, {53, 1, 26, 6}, {36, 39, 44, 6}, 705, 15553016487461050177ULL},
      {{641, 401}, {0, 21, 16, 4}, {25, 0, 15, 4}, {16, 21, 25, 4}, 285, 5244229320064276740ULL},
      {{64, 40}, {0, 2, 2, 1}, {2, 0, 2, 1}, {2, 2, 2, 1}, 11, 6543726549893850954ULL},
      {{400, 640}, {0, 38, 10, 2}, {15, 0, 10, 3}, {10, 38, 15, 2}, 142, 9382450014806440473ULL},
      {{1920, 1080}, {1, 59, 41, 8}, {80, 1, 39, 9}, {55, 59, 65, 8}, 1384, 3896264841299813195ULL},
  };
  for (const LayoutPrint& print : prints) {
    const McuLayout layout(CardGeometry::For(print.size));
    const std::string size = FrameSizeText(print.size);
    EXPECT_EQ(layout.FrameNumberField(), print.frameNumber) << size;
    EXPECT_EQ(layout.ClockField(), print.clock) << size;
    EXPECT_EQ(layout.RateField(), print.rate) << size;
    EXPECT_EQ(layout.LabelFieldRect().Count(), 0) << size;
    EXPECT_EQ(layout.Pieces().size(), print.pieces) << size;
    EXPECT_EQ(LayoutDigest(layout), print.digest) << size;
    for (const McuOwner owner : layout.Owners()) ASSERT_NE(owner, McuOwner::Label) << size;
  }
  EXPECT_EQ(LayoutDigest(CardCodec::Default().Layout()), prints.front().digest);
}

class LabelLayoutSizes : public testing::TestWithParam<FrameSize> {};

// With a label, the other fields stay where they were; the label's field is apart from them,
// and it or another text's field keeps every MCU any label can reach, so that no label makes a
// frame be coded whole.
TEST_P(LabelLayoutSizes, TheLabelsFieldHoldsEveryLabelBesideTheOtherFields) {
  const CardGeometry& geometry = CardGeometry::For(GetParam());
  const McuLayout plain(geometry);
  const McuLayout layout(geometry, LabelField::Reserved);
  EXPECT_EQ(layout.FrameNumberField(), plain.FrameNumberField());
  EXPECT_EQ(layout.ClockField(), plain.ClockField());
  EXPECT_EQ(layout.RateField(), plain.RateField());
  const McuRect& label = layout.LabelFieldRect();
  ASSERT_GT(label.Count(), 0);
  for (const McuRect* other :
       {&layout.FrameNumberField(), &layout.ClockField(), &layout.RateField()}) {
    EXPECT_FALSE(label.Box().Intersects(other->Box()));
  }
  const PixelBox bound = LabelBound(geometry).Intersection(geometry.FrameBox());
  int labelMcus = 0;
  for (int i = 0; i < layout.Count(); ++i) {
    const McuOwner owner = layout.Owner(i);
    labelMcus += owner == McuOwner::Label ? 1 : 0;
    if (!layout.Box(i).Intersects(bound)) continue;
    EXPECT_TRUE(owner != McuOwner::Background && owner != McuOwner::Disc) << i;
  }
  EXPECT_EQ(labelMcus, label.Count());
  // The label took its MCUs from the background and the disc alone.
  int disc = 0;
  for (const McuOwner owner : layout.Owners()) disc += owner == McuOwner::Disc ? 1 : 0;
  EXPECT_EQ(disc, layout.DiscMcuCount());
  EXPECT_LE(layout.DiscMcuCount(), plain.DiscMcuCount());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LabelLayoutSizes,
                         testing::Values(FrameSize{640, 400}, FrameSize{1280, 720},
                                         FrameSize{1920, 1080}, FrameSize{641, 401},
                                         FrameSize{100, 75}, FrameSize{64, 40}, FrameSize{400, 640},
                                         FrameSize{2560, 640}, FrameSize{160, 40},
                                         FrameSize{64, 256}));

}  // namespace
}  // namespace zv
