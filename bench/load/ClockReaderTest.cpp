// The clock reader against the real card and the real libjpeg: a frame drawn with a tick count,
// compressed as the server compresses it, and decoded, must read back as that tick count.
#include "bench/load/ClockReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "bench/load/JpegTopDecoder.h"
#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"

namespace zv::load {
namespace {

class ClockReaderTest : public ::testing::Test {
 protected:
  ClockReaderTest() : bitmap_(std::make_unique<TBitmap>(kFrameWidthPx, kFrameHeightPx)) {
    bitmap_->Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  }

  // The JPEG file of what the bitmap shows, as the server makes it.
  std::vector<std::uint8_t> Compress() {
    TMemoryStream stream;
    image_.Assign(*bitmap_);
    image_.SaveToStream(stream);
    return stream.Bytes();
  }

  std::vector<std::uint8_t> CardJpeg(std::uint32_t tickMs, std::int32_t frameNumber,
                                     std::int32_t rateBytesPerSec) {
    DrawTestCard(*bitmap_, tickMs, frameNumber, rateBytesPerSec);
    return Compress();
  }

  std::optional<std::uint32_t> ReadBack(std::span<const std::uint8_t> jpeg) {
    GreyRows rows;
    if (!decoder_.Decode(jpeg, reader_.Rows(), reader_.Left(), reader_.Right(), rows)) {
      ADD_FAILURE() << "the frame did not decode";
      return std::nullopt;
    }
    return reader_.Read(rows);
  }

  std::unique_ptr<TBitmap> bitmap_;
  TJPEGImage image_;
  JpegTopDecoder decoder_;
  const ClockReader reader_;
};

TEST_F(ClockReaderTest, ReadsTheTickOfEveryFrameBackThroughJpeg) {
  std::vector<std::uint32_t> ticks = {
      0,     1,         9,         10,         11,         99,         100,        1000,
      65535, 123456789, 999999999, 1000000000, 1234567890, 4000000000, 4294967290, 4294967295};
  // Numbers of every length from one to ten digits, with their digits at random.
  // A fixed seed, so that a failure comes back on every run.
  std::mt19937 random(20240607);  // NOLINT(cert-msc51-cpp)
  std::uniform_int_distribution<std::uint32_t> anyTick(0,
                                                       std::numeric_limits<std::uint32_t>::max());
  for (int i = 0; i < 300; ++i) {
    std::uint64_t modulus = 10;
    for (int digits = 1; digits < 1 + i % 10; ++digits) modulus *= 10;
    ticks.push_back(static_cast<std::uint32_t>(anyTick(random) % modulus));
  }
  std::uniform_int_distribution<std::int32_t> anyNumber(std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
  for (const std::uint32_t tick : ticks) {
    const std::vector<std::uint8_t> jpeg = CardJpeg(tick, anyNumber(random), anyNumber(random));
    EXPECT_EQ(ReadBack(jpeg), std::optional<std::uint32_t>(tick)) << "tick " << tick;
  }
}

// Whatever covers the clock, the reader must say it cannot read it rather than guess.
TEST_F(ClockReaderTest, RefusesAFrameWhoseClockIsCoveredOrMissing) {
  struct Cover {
    const char* what;
    Color colour;
    int left;
    int right;
  };
  const Cover covers[] = {
      {"all white: no digit at all", kWhite, 380, 640},
      {"black over the last digit", kBlack, 600, 640},
      {"black over the middle digits", kBlack, 480, 560},
      {"black left of a short number, where it must end", kBlack, 380, 560},
  };
  for (const Cover& cover : covers) {
    DrawTestCard(*bitmap_, 4321, 7, 1000);
    TCanvas& canvas = bitmap_->Canvas();
    canvas.SelectPen(cover.colour);
    canvas.SelectBrush(cover.colour);
    canvas.Rectangle(cover.left, 0, cover.right, 60);
    const std::vector<std::uint8_t> jpeg = Compress();
    EXPECT_EQ(ReadBack(jpeg), std::nullopt) << cover.what;
  }
}

TEST_F(ClockReaderTest, DecoderRefusesWhatIsNotAJpegFile) {
  const std::vector<std::uint8_t> garbage(5000, 0x5A);
  GreyRows rows;
  EXPECT_FALSE(decoder_.Decode(garbage, reader_.Rows(), reader_.Left(), reader_.Right(), rows));
  // And it stays usable for the next frame.
  const std::vector<std::uint8_t> jpeg = CardJpeg(777, 1, 1);
  EXPECT_EQ(ReadBack(jpeg), std::optional<std::uint32_t>(777));
}

}  // namespace
}  // namespace zv::load
