// The MCU coder and the scan writer against the real libjpeg: every file assembled from the
// codes of a frame's MCUs must be the file libjpeg writes for that frame, byte for byte.
#include "encoder/McuEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/Latch.h"
#include "tests/support/CardFrame.h"
#include "tests/support/GreyFrame.h"
#include "tests/support/GreyPatterns.h"
#include "tests/support/JpegCoefficients.h"
#include "tests/support/SameFile.h"

namespace zv::test {
namespace {

// The sanitizer builds run the coder unoptimised and instrumented; they check fewer frames.
#if defined(ZV_SANITIZED_BUILD)
constexpr int kFramesPerPattern = 3;
#else
constexpr int kFramesPerPattern = 40;
#endif

std::vector<std::uint8_t> EncodeWithMcuCoder(const GreyFrame& frame) {
  const CodedFrame coded = EncodeFrame(frame);
  return AssembleFile(coded.codes, coded.store);
}

TEST(McuEncoderTest, FilesEqualLibjpegsForEveryPattern) {
  for (const Pattern& pattern : Patterns()) {
    for (int seed = 0; seed < kFramesPerPattern; ++seed) {
      Random random(static_cast<std::uint32_t>(seed));
      const GreyFrame frame = pattern.make(random);
      const ::testing::AssertionResult same =
          SameFile(EncodeWithMcuCoder(frame), CompressWithLibjpeg(frame));
      if (!same) {
        // One report per pattern is enough to start from.
        ADD_FAILURE() << pattern.name << ", seed " << seed << ": " << same.message();
        break;
      }
    }
  }
}

// Flat MCUs take a path of their own: every grey, next to greys near it and far from it.
TEST(McuEncoderTest, FilesEqualLibjpegsForFlatMcusOfEveryGrey) {
  struct Case {
    const char* name;
    int step;    // grey of MCU i: i * step modulo 256
    bool speck;  // one pixel of every MCU one level off, so that none is flat
  };
  const Case cases[] = {
      {"neighbouring greys", 1, false},
      {"distant greys", 97, false},
      {"neighbouring greys with a speck", 1, true},
      {"distant greys with a speck", 97, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreyFrame frame;
    for (int index = 0; index < kMcuCount; ++index) {
      const auto grey = static_cast<std::uint8_t>(index * c.step % 256);
      const int left = (index % kMcuColumns) * kMcuPx;
      const int top = (index / kMcuColumns) * kMcuPx;
      for (int y = top; y < top + kMcuPx; ++y) {
        for (int x = left; x < left + kMcuPx; ++x) frame.At(x, y) = grey;
      }
      if (c.speck) {
        std::uint8_t& pixel = frame.At(left + index % kMcuPx, top + index / kMcuPx % kMcuPx);
        pixel = static_cast<std::uint8_t>(grey == 255 ? 254 : grey + 1);
      }
    }
    EXPECT_TRUE(SameFile(EncodeWithMcuCoder(frame), CompressWithLibjpeg(frame)));
  }
}

TEST(McuEncoderTest, FilesEqualLibjpegsForTheTestCard) {
  struct Inputs {
    std::uint32_t tickMs;
    std::int32_t frameNumber;
    std::int32_t rateBytesPerSec;
  };
  const Inputs frames[] = {{0, 1, 0}, {123456, 789, 2345678}, {86399999, 2147483647, 123}};
  for (const Inputs& inputs : frames) {
    SCOPED_TRACE("tick " + std::to_string(inputs.tickMs));
    const GreyFrame frame = CardFrame(inputs.tickMs, inputs.frameNumber, inputs.rateBytesPerSec);
    EXPECT_TRUE(SameFile(EncodeWithMcuCoder(frame), CompressWithLibjpeg(frame)));
  }
}

// What the stress patterns reach in libjpeg's files of them, read back by libjpeg: the
// identity above covers these cases only if the frames really contain them.
struct CodingReach {
  std::set<int> dcDifferenceSizes;
  int largestAcSize = 0;
  int longestZeroRun = 0;  // before a non-zero coefficient
  bool blockEndingInNonzero = false;
  bool stuffedByte = false;
};

int SizeOf(int value) { return std::bit_width(static_cast<unsigned>(std::abs(value))); }

constexpr int kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

void Measure(const std::vector<std::uint8_t>& file, CodingReach& reach) {
  const LumaCoefficients coefficients = ReadLumaCoefficients(file);
  ASSERT_TRUE(coefficients.ok) << coefficients.error;
  int previousDc = 0;
  for (const auto& mcu : coefficients.mcus) {
    for (const Block& block : mcu) {
      reach.dcDifferenceSizes.insert(SizeOf(block[0] - previousDc));
      previousDc = block[0];
      int run = 0;
      for (int k = 1; k < 64; ++k) {
        const int value = block[static_cast<std::size_t>(kZigzagToNatural[k])];
        if (value == 0) {
          ++run;
          continue;
        }
        reach.largestAcSize = std::max(reach.largestAcSize, SizeOf(value));
        reach.longestZeroRun = std::max(reach.longestZeroRun, run);
        run = 0;
      }
      reach.blockEndingInNonzero = reach.blockEndingInNonzero || run == 0;
    }
  }
  // In the scan, between the header and the end marker, 0xFF only ever comes stuffed.
  for (std::size_t i = 0; i + 3 < file.size(); ++i) {
    reach.stuffedByte = reach.stuffedByte || (file[i] == 0xFF && file[i + 1] == 0x00);
  }
}

TEST(McuEncoderTest, StressPatternsReachTheExtremesOfTheCoding) {
  CodingReach reach;
  for (const Pattern& pattern : Patterns()) {
    if (!pattern.stress) continue;
    for (int seed = 0; seed < kFramesPerPattern; ++seed) {
      Random random(static_cast<std::uint32_t>(seed));
      Measure(CompressWithLibjpeg(pattern.make(random)), reach);
    }
  }
  // With the stream's quantisation step of 3 for the DC coefficient, a block's quantised DC
  // lies within about +-341, so differences take up to 10 bits: every size from 0 to 10.
  for (int size = 0; size <= 10; ++size) {
    EXPECT_TRUE(reach.dcDifferenceSizes.contains(size)) << "no DC difference of size " << size;
  }
  EXPECT_GE(reach.largestAcSize, 9);
  EXPECT_GE(reach.longestZeroRun, 48) << "runs of sixteen zeros coded at most twice in a row";
  EXPECT_TRUE(reach.blockEndingInNonzero);
  EXPECT_TRUE(reach.stuffedByte);
}

// The codes say where their bits are and which DC coefficients begin and end them: those of
// the MCU's first and last luminance blocks, as libjpeg has them.
TEST(McuEncoderTest, CodesCarryTheirPlaceAndTheDcOfTheirFirstAndLastBlocks) {
  Random random(7);
  const GreyFrame frame = Patterns()[5].make(random);  // anti-aliased shapes
  const CodedFrame coded = EncodeFrame(frame);
  const LumaCoefficients expected = ReadLumaCoefficients(CompressWithLibjpeg(frame));
  ASSERT_TRUE(expected.ok) << expected.error;
  ASSERT_EQ(coded.codes.size(), expected.mcus.size());
  std::uint32_t nextWord = 0;
  for (std::size_t i = 0; i < coded.codes.size(); ++i) {
    SCOPED_TRACE("MCU " + std::to_string(i));
    const McuCode& code = coded.codes[i];
    EXPECT_EQ(code.firstDc, expected.mcus[i][0][0]);
    EXPECT_EQ(code.lastDc, expected.mcus[i][3][0]);
    // Each code starts on the word after the last one of the code before it.
    EXPECT_EQ(code.firstWord, nextWord);
    EXPECT_GT(code.bitCount, 0u);
    nextWord = code.firstWord + (code.bitCount + 63) / 64;
  }
  EXPECT_EQ(coded.store.WordCount(), nextWord);
}

// A code's bits are the same wherever in the store they land, so codes made for different
// frames can be mixed in one file.
TEST(McuEncoderTest, AnMcusBitsDoNotDependOnWhatTheStoreHolds) {
  Random random(3);
  const GreyFrame frame = Patterns()[1].make(random);  // noise
  for (int index : {0, 1, kMcuCount / 2, kMcuCount - 1}) {
    BitStore alone;
    const McuCode first = EncodeMcu(frame.Mcu(index), kFrameWidthPx, alone);
    BitStore shared;
    for (int other = 0; other < 5; ++other) EncodeMcu(frame.Mcu(other * 7), kFrameWidthPx, shared);
    const std::size_t before = shared.WordCount();
    const McuCode second = EncodeMcu(frame.Mcu(index), kFrameWidthPx, shared);
    EXPECT_EQ(second.firstWord, before);
    ASSERT_EQ(second.bitCount, first.bitCount);
    const std::size_t words = (first.bitCount + 63) / 64;
    EXPECT_TRUE(std::equal(alone.Words() + first.firstWord, alone.Words() + first.firstWord + words,
                           shared.Words() + second.firstWord));
  }
}

// The tables are made from libjpeg on first use. Several threads that start coding together
// must all get them whole, and the same codes.
TEST(McuEncoderTest, ThreadsThatStartTogetherAllGetLibjpegsFile) {
  Random random(11);
  const GreyFrame frame = Patterns()[4].make(random);  // sharp edges
  const std::vector<std::uint8_t> expected = CompressWithLibjpeg(frame);
  constexpr int kThreads = 4;
  std::vector<std::vector<std::uint8_t>> files(kThreads);
  // Our own latch, not std::latch: on Windows GCC 12's latch waits through libstdc++'s fallback
  // for systems without futexes, and one run of this test under Wine hung until its time limit.
  Latch allArrived(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      allArrived.ArriveAndWait();
      files[static_cast<std::size_t>(i)] = EncodeWithMcuCoder(frame);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::uint8_t>& file : files) EXPECT_TRUE(SameFile(file, expected));
}

// The comparison can fail: a frame or a code changed in one place gives another file.
TEST(McuEncoderTest, OneChangedBitGivesAnotherFile) {
  Random random(5);
  const GreyFrame frame = Patterns()[5].make(random);  // anti-aliased shapes
  const std::vector<std::uint8_t> expected = CompressWithLibjpeg(frame);
  ASSERT_TRUE(SameFile(EncodeWithMcuCoder(frame), expected));

  // The top bit of one pixel: libjpeg's file of the changed frame is ours of it, and neither is
  // the original's.
  GreyFrame changed = frame;
  changed.At(333, 222) ^= 0x80;
  const std::vector<std::uint8_t> ours = EncodeWithMcuCoder(changed);
  EXPECT_TRUE(SameFile(ours, CompressWithLibjpeg(changed)));
  EXPECT_FALSE(SameFile(ours, expected));

  // One bit of the stored code of one MCU.
  CodedFrame coded = EncodeFrame(frame);
  const McuCode& middle = coded.codes[kMcuCount / 2];
  coded.store.Storage()[middle.firstWord] ^= std::uint64_t{1} << 63;
  EXPECT_FALSE(SameFile(AssembleFile(coded.codes, coded.store), expected));

  // The DC coefficient one MCU says it starts with.
  coded = EncodeFrame(frame);
  coded.codes[kMcuCount / 3].firstDc += 1;
  EXPECT_FALSE(SameFile(AssembleFile(coded.codes, coded.store), expected));
}

}  // namespace
}  // namespace zv::test
