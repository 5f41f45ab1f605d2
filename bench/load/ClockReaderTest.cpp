// The clock reader against the real card and the real libjpeg: a frame drawn with a tick count,
// compressed as the server compresses it, and decoded, must read back as that tick count, at
// every size and quality where the digits can be told apart; where they cannot, the reader
// says so when it is made.
#include "bench/load/ClockReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/load/JpegTopDecoder.h"
#include "core/Constants.h"
#include "core/Error.h"
#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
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

// Ticks of every length from one to ten digits, their digits at random from a fixed seed, so
// that a failure comes back on every run.
std::vector<std::uint32_t> TicksOfEveryLength(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> ticks = {0, 9, 4294967295};
  for (int i = 0; i < count; ++i) {
    std::uint64_t modulus = 10;
    for (int digits = 1; digits < 1 + i % 10; ++digits) modulus *= 10;
    ticks.push_back(static_cast<std::uint32_t>(random() % modulus));
  }
  return ticks;
}

struct Readable {
  FrameFormat format;
  const char* why;
};

void PrintTo(const Readable& readable, std::ostream* out) {
  *out << FrameSizeText(readable.format.size) << " at quality " << readable.format.quality << " ("
       << readable.why << ")";
}

class ClockReaderAtAnyFormat : public ::testing::TestWithParam<Readable> {};

// Frames of the size, compressed by libjpeg at the quality, read back as the ticks drawn.
TEST_P(ClockReaderAtAnyFormat, ReadsTheTickOfEveryFrameBackThroughJpeg) {
  const FrameFormat& format = GetParam().format;
  const ClockReader reader(format);
  TBitmap bitmap(format.size.widthPx, format.size.heightPx);
  JpegCompressor compressor(format.quality);
  JpegTopDecoder decoder;
  for (const std::uint32_t tick : TicksOfEveryLength(40, 20261217)) {
    DrawTestCard(bitmap, tick, static_cast<std::int32_t>(tick % 1000), 123456);
    TMemoryStream jpeg;
    compressor.Compress(bitmap.Pixels(), bitmap.Width(), bitmap.Height(), bitmap.Stride(), jpeg);
    const std::vector<std::uint8_t> bytes = jpeg.Bytes();
    GreyRows rows;
    ASSERT_TRUE(decoder.Decode(bytes, reader.Rows(), reader.Left(), reader.Right(), rows));
    EXPECT_EQ(reader.Read(rows), std::optional<std::uint32_t>(tick)) << "tick " << tick;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClockReaderAtAnyFormat,
    ::testing::Values(Readable{{{641, 401}, 90}, "odd sides, the card's own scale"},
                      Readable{{{640, 400}, 10}, "the card's size at a low quality"},
                      Readable{{{320, 200}, 50}, "half the card"},
                      Readable{{{1280, 720}, 75}, "wider than the card's proportions"},
                      Readable{{{1920, 1080}, 25}, "large digits survive a low quality"},
                      Readable{{{1600, 400}, 90}, "the widest frame allowed"},
                      Readable{{{160, 640}, 90},
                               "the tallest frame allowed, digits six pixels wide"},
                      Readable{{{96, 60}, 90}, "digits three pixels wide"},
                      Readable{{{64, 40}, 100}, "the smallest frame, digits two pixels wide"}),
    [](const ::testing::TestParamInfo<Readable>& info) {
      return FrameSizeText(info.param.format.size) + "_q" +
             std::to_string(info.param.format.quality);
    });

// Where JPEG blurs the digits beyond telling them apart, the reader is not made at all, rather
// than read wrong clocks later; and it is made for no size the card is not drawn at.
TEST(ClockReader, IsNotMadeWhereItsDigitsCannotBeToldApart) {
  struct Case {
    FrameFormat format;
    std::string says;
  };
  const Case cases[] = {
      {{{64, 40}, 50}, "the clock cannot be read at 64x40 and quality 50"},
      {{{160, 100}, 10}, "the clock cannot be read at 160x100 and quality 10"},
      {{{320, 200}, 1}, "the clock cannot be read at 320x200 and quality 1"},
      {{{63, 40}, 90}, "no card is drawn at 63x40"},
      {{{400, 1601}, 90}, "no card is drawn at 400x1601"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      const ClockReader reader(c.format);
      ADD_FAILURE() << "the reader was made";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
    }
  }
}

// A frame of another size than the reader's is not read: most have their clock elsewhere, and
// one whose clock sits where the reader looks (640 x 480 has the 640 x 400 card's scale) tells
// of a client told the wrong size all the same.
TEST_F(ClockReaderTest, RefusesAFrameOfAnotherSize) {
  for (const FrameSize size : {FrameSize{641, 400}, FrameSize{640, 480}}) {
    SCOPED_TRACE(FrameSizeText(size));
    TBitmap other(size.widthPx, size.heightPx);
    DrawTestCard(other, 4321, 7, 1000);
    image_.Assign(other);
    TMemoryStream stream;
    image_.SaveToStream(stream);
    EXPECT_EQ(ReadBack(stream.Bytes()), std::nullopt);
  }
  // The same clock on a frame of the reader's size is read.
  EXPECT_EQ(ReadBack(CardJpeg(4321, 7, 1000)), std::optional<std::uint32_t>(4321));
}

}  // namespace
}  // namespace zv::load
