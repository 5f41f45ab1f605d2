// --timestamps: each part carries the time its frame was drawn and its number. Real clients
// (ffmpeg, GStreamer, Chromium) still read and show the stream with the extra fields, and a raw
// reader checks the fields themselves against the wall clock and the frame drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/PngFile.h"
#include "tests/system/interop/RawVideoFile.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/options/HeadlessProgram.h"

namespace zv::test {
namespace {

// Enough to see the stream go on from its first frame, in order.
constexpr int kFrames = 30;

class Timestamps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    ASSERT_NE(program_.Port(), 0) << "no address line: " << program_.Line();
  }

  TempDirectory directory_;
  HeadlessProgram program_{ZV_PROGRAM, {"--timestamps"}};
};

TEST_F(Timestamps, FfmpegDecodesFramesThatShowTheCardInOrder) {
  EXPECT_TRUE(FfmpegReadsNumberedCards(program_.Url(), directory_.Path(), kFrames));
}

TEST_F(Timestamps, GstreamerDecodesFramesThatShowTheCardInOrder) {
  const std::filesystem::path output = directory_.Path() / "frames.rgb";
  const ProcessResult run = DecodeWithGstreamer(program_.Url(), output, kFrames);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(GstreamerSaidNothingWrong(run.err));
  RawVideoFile frames(output, RawPixelFormat::Rgb24, kFrameWidthPx, kFrameHeightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, kFrames));
}

TEST_F(Timestamps, ChromiumShowsTheCardInAnImage) {
  EXPECT_TRUE(ChromiumShowsTheCard(program_.Url(), directory_.Path()));
}

// The value of the part head's field `name`, and where its line starts; -1 if it is missing.
struct PartField {
  std::string value;
  long position = -1;
};

PartField FieldOfPart(const std::string& head, const std::string& name) {
  const std::string start = "\r\n" + name + ": ";
  const std::size_t at = head.find(start);
  if (at == std::string::npos) return {};
  const std::size_t valueStart = at + start.size();
  return {head.substr(valueStart, head.find("\r\n", valueStart) - valueStart),
          static_cast<long>(at)};
}

// Seconds since the Unix epoch with exactly six digits after the point, as microseconds;
// nothing for any other text.
std::optional<long long> UnixMicroseconds(const std::string& text) {
  const std::size_t point = text.find('.');
  const auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (point == std::string::npos || text.size() - point - 1 != 6 ||
      !digits(std::string_view(text).substr(0, point)) ||
      !digits(std::string_view(text).substr(point + 1))) {
    return std::nullopt;
  }
  return std::stoll(text.substr(0, point)) * 1'000'000 + std::stoll(text.substr(point + 1));
}

long long WallClockMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Every part: X-Timestamp then X-Frame after Content-Length; the time within a few seconds of
// this machine's clock and later than the part before; the frame counting from 1 and matching
// the number drawn on the picture.
TEST_F(Timestamps, EachPartCarriesItsDrawingTimeAndNumber) {
  constexpr int kParts = 20;
  constexpr long long kClockRoomMicroseconds = 5'000'000;
  LoopbackClient client(program_.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.SendAll(RequestHead("GET", "/")));
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  long long previous = 0;
  for (int frame = 1; frame <= kParts; ++frame) {
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part)) << "part " << frame;
    const long long now = WallClockMicroseconds();
    const PartField length = FieldOfPart(part.head, "Content-Length");
    const PartField stamp = FieldOfPart(part.head, "X-Timestamp");
    const PartField number = FieldOfPart(part.head, "X-Frame");
    ASSERT_GE(length.position, 0) << part.head;
    ASSERT_GT(stamp.position, length.position) << part.head;
    ASSERT_GT(number.position, stamp.position) << part.head;

    const std::optional<long long> micros = UnixMicroseconds(stamp.value);
    ASSERT_TRUE(micros.has_value()) << "X-Timestamp: " << stamp.value;
    EXPECT_LT(std::abs(*micros - now), kClockRoomMicroseconds)
        << "part " << frame << ": X-Timestamp " << stamp.value;
    EXPECT_GT(*micros, previous) << "part " << frame << ": X-Timestamp " << stamp.value;
    previous = *micros;

    EXPECT_EQ(number.value, std::to_string(frame));
    const DecodedImage picture = DecodeJpeg(part.jpeg.data(), part.jpeg.size());
    EXPECT_TRUE(ShowsFrameNumber(picture, frame)) << "part " << frame;
  }
}

}  // namespace
}  // namespace zv::test
