// The stream as a client sees it over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/TickCount.h"
#include "http/WireFormat.h"
#include "server/StreamOptions.h"
#include "testcard/DrawTestCard.h"
#include "testcard/FormatRate.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"
#include "tests/support/JpegFile.h"
#include "tests/support/Loopback.h"

namespace zv::test {
namespace {

constexpr std::string_view kPartHeadLines =
    "--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\nContent-Length: ";

// Checks one part against the wire format: the exact head lines, a Content-Length equal to the
// JPEG's size, and a complete JPEG.
void ExpectWellFormedPart(const StreamPart& part, PartPrefix prefix) {
  const std::string expectedHead = PartHead(prefix, part.jpeg.size());
  EXPECT_EQ(part.head, expectedHead);
  ASSERT_GE(part.jpeg.size(), 4u);
  EXPECT_EQ(part.jpeg[0], 0xFF);
  EXPECT_EQ(part.jpeg[1], 0xD8);
  EXPECT_EQ(part.jpeg[part.jpeg.size() - 2], 0xFF);
  EXPECT_EQ(part.jpeg[part.jpeg.size() - 1], 0xD9);
}

DecodedImage DecodePart(const StreamPart& part) {
  return DecodeJpeg(part.jpeg.data(), part.jpeg.size());
}

class StreamTest : public ::testing::Test {
 protected:
  RunningServer server_;
};

TEST_F(StreamTest, ClientThatSendsNothingGetsHeadAndPartsAtOnce) {
  ASSERT_NE(server_.Port(), 0);
  LoopbackClient client(server_.Port());
  ASSERT_TRUE(client.Connected());

  // Byte-exact: the head, then the first part with no leading CR LF.
  std::string bytes;
  ASSERT_TRUE(client.ReadExactly(ResponseHead().size() + kPartHeadLines.size(), bytes));
  EXPECT_EQ(bytes, std::string(ResponseHead()) + std::string(kPartHeadLines));

  std::string length;
  ASSERT_TRUE(client.ReadLine(length));
  std::string blank;
  ASSERT_TRUE(client.ReadLine(blank));
  EXPECT_EQ(blank, "\r\n");
  StreamPart first;
  first.head = std::string(kPartHeadLines) + length + blank;
  std::string body;
  ASSERT_TRUE(client.ReadExactly(std::stoul(length), body));
  first.jpeg.assign(body.begin(), body.end());
  ExpectWellFormedPart(first, PartPrefix::None);

  // Later parts start with CR LF, then the boundary.
  for (int i = 0; i < 3; ++i) {
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
    ExpectWellFormedPart(part, PartPrefix::CrLf);
  }
}

TEST_F(StreamTest, AnyRequestGetsTheSameStream) {
  const std::string_view requests[] = {
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "POST /cgi-bin/x?y=1 HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc",
      "\x16\x03\x01\x02\x00garbage\xff\xfe",
  };
  for (const std::string_view request : requests) {
    LoopbackClient client(server_.Port());
    ASSERT_TRUE(client.SendAll(request));
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    EXPECT_EQ(head, ResponseHead());
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
    ExpectWellFormedPart(part, PartPrefix::None);
  }
}

TEST_F(StreamTest, FirstFrameShowsTheCard) {
  LoopbackClient client(server_.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  StreamPart part;
  ASSERT_TRUE(ReadPart(client, part));
  const DecodedImage image = DecodePart(part);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  // Quadrant corners away from the disc and the texts: black, white, white, black.
  const auto luma = [&](int x, int y) {
    const Color c = image.At(x, y);
    return (c.r + c.g + c.b) / 3;
  };
  EXPECT_LT(luma(60, 60), 40);
  EXPECT_GT(luma(580, 150), 215);
  EXPECT_GT(luma(60, 250), 215);
  EXPECT_LT(luma(580, 250), 40);
}

// How many pixels of the area differ in ink (dark or light) between a received frame and a
// reference drawn here. JPEG blurs glyph edges a little, so a few differ even when equal.
struct Area {
  int left, top, right, bottom;
};

int InkMismatches(const DecodedImage& received, const DecodedImage& reference, Area area) {
  int mismatches = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      mismatches += (received.At(x, y).g < 128) != (reference.At(x, y).g < 128);
    }
  }
  return mismatches;
}

// libjpeg's file of the whole card.
std::vector<std::uint8_t> ReferenceFile(std::uint32_t tickMs, std::int32_t frameNumber,
                                        std::int32_t rate) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, tickMs, frameNumber, rate);
  TJPEGImage image;
  image.Assign(bitmap);
  TMemoryStream stream;
  image.SaveToStream(stream);
  return stream.Bytes();
}

DecodedImage ReferenceCard(std::int32_t frameNumber, std::int32_t rate) {
  const std::vector<std::uint8_t> file = ReferenceFile(0, frameNumber, rate);
  return DecodeJpeg(file.data(), file.size());
}

// The frame number's cell at the bottom left and the rate's at the bottom right.
constexpr Area kNumberArea{10, 350, 200, 395};
constexpr Area kRateArea{400, 350, 640, 395};
constexpr int kAllowedMismatches = 40;

int NumberMismatches(const DecodedImage& received, std::int32_t frameNumber) {
  return InkMismatches(received, ReferenceCard(frameNumber, 0), kNumberArea);
}

// Two clients at once each get their own frames numbered from 1, with a rate of 0 until a
// whole second has passed.
TEST_F(StreamTest, EachClientHasItsOwnFrameNumbers) {
  LoopbackClient a(server_.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(a, head));
  StreamPart a1, a2;
  ASSERT_TRUE(ReadPart(a, a1));
  ASSERT_TRUE(ReadPart(a, a2));

  LoopbackClient b(server_.Port());
  ASSERT_TRUE(ReadResponseHead(b, head));
  StreamPart b1;
  ASSERT_TRUE(ReadPart(b, b1));

  const DecodedImage imageA1 = DecodePart(a1);
  const DecodedImage imageA2 = DecodePart(a2);
  const DecodedImage imageB1 = DecodePart(b1);
  // The frame number sits at (10, 350) in the white bottom-left quadrant.
  EXPECT_LE(NumberMismatches(imageA1, 1), kAllowedMismatches);
  EXPECT_LE(NumberMismatches(imageA2, 2), kAllowedMismatches);
  EXPECT_LE(NumberMismatches(imageB1, 1), kAllowedMismatches);
  // The check can tell numbers apart.
  EXPECT_GT(NumberMismatches(imageA2, 1), kAllowedMismatches);

  const DecodedImage zeroRate = ReferenceCard(1, 0);
  EXPECT_LE(InkMismatches(imageA1, zeroRate, kRateArea), kAllowedMismatches);
  EXPECT_LE(InkMismatches(imageB1, zeroRate, kRateArea), kAllowedMismatches);
}

TEST_F(StreamTest, ClientsConnectingTogetherAreAllServed) {
  constexpr int kClients = 24;
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<LoopbackClient>(server_.Port()));
  }
  for (auto& client : clients) {
    ASSERT_TRUE(client->Connected());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(*client, head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(*client, part));
    ExpectWellFormedPart(part, PartPrefix::None);
  }
}

// After a few seconds, a frame shows the bytes of the frames before it divided by the whole
// seconds since its stream began. The rate is read off the received frame by drawing every rate
// it could show and keeping the one whose text matches; the bytes are those the client counted.
TEST_F(StreamTest, TheRateAfterSecondsIsTheBytesSentOverTheWholeSeconds) {
  // Long enough that the server's clock, however far it runs ahead of the client's reading, has
  // passed two whole seconds when it works out the rate of the last frame read.
  constexpr std::chrono::milliseconds kReadFor{3500};
  // Frames come at about a thousand a second, fewer in the sanitizer builds.
  constexpr int kMaxParts = 100'000;

  LoopbackClient client(server_.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  const auto start = std::chrono::steady_clock::now();
  StreamPart part;
  ASSERT_TRUE(ReadPart(client, part));
  auto arrival = std::chrono::steady_clock::now() - start;
  // The JPEG bytes of the frames before `part`, and when the last of them arrived.
  std::int64_t bytesBefore = 0;
  std::chrono::steady_clock::duration lastArrival{};
  for (int i = 0; i < kMaxParts && arrival < kReadFor; ++i) {
    bytesBefore += static_cast<std::int64_t>(part.jpeg.size());
    lastArrival = arrival;
    ASSERT_TRUE(ReadPart(client, part));
    arrival = std::chrono::steady_clock::now() - start;
  }
  ASSERT_GE(arrival, kReadFor) << "more than " << kMaxParts << " parts came";

  // The server worked out the frame's rate before it sent the frame before it, so no later
  // than that frame arrived here, give or take the moments between the start of the stream
  // there and here.
  const auto latestSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(lastArrival + std::chrono::milliseconds(100))
          .count();
  // Each rate the frame could show, by its text: the byte count over 1 to a few seconds more than
  // could have passed. Dividing by 1 gives the byte count itself.
  std::map<std::string, std::vector<std::int64_t>> secondsByText;
  for (std::int64_t seconds = 1; seconds <= latestSeconds + 2; ++seconds) {
    const std::int64_t rate = bytesBefore / seconds;
    ASSERT_LE(rate, INT32_MAX);
    secondsByText[FormatRate(static_cast<std::int32_t>(rate))].push_back(seconds);
  }
  const std::string byteCountText = FormatRate(static_cast<std::int32_t>(bytesBefore));
  ASSERT_EQ(secondsByText[byteCountText], std::vector<std::int64_t>{1})
      << "the check cannot tell the byte count from the rate";

  const DecodedImage received = DecodePart(part);
  ASSERT_TRUE(received.ok) << received.error;
  std::string bestText;
  int bestMismatches = INT32_MAX;
  for (const auto& [text, seconds] : secondsByText) {
    const int mismatches = InkMismatches(
        received, ReferenceCard(1, static_cast<std::int32_t>(bytesBefore / seconds.front())),
        kRateArea);
    if (mismatches < bestMismatches) {
      bestMismatches = mismatches;
      bestText = text;
    }
  }
  const std::vector<std::int64_t>& bestSeconds = secondsByText[bestText];
  EXPECT_LE(bestMismatches, kAllowedMismatches) << "the frame shows none of the possible rates";
  EXPECT_NE(bestText, byteCountText) << "the frame shows the byte count, not a rate";
  // At least two whole seconds had passed, and no more than could have.
  EXPECT_TRUE(std::any_of(bestSeconds.begin(), bestSeconds.end(),
                          [&](std::int64_t s) { return s >= 2 && s <= latestSeconds; }))
      << "the frame shows \"" << bestText << "\", the count of " << bytesBefore << " bytes over "
      << bestSeconds.front() << " s, after " << latestSeconds << " whole seconds had passed";
}

// A paced stream's frame shows the clock as it was once the frame's slot had come, not as it was
// when the frame before it had gone, a period earlier. The slots alone bound the clock: the
// stream began after the client connected, and its frame k is made no earlier than k - 1 periods
// after that. Each frame's clock is found by comparing the frame with libjpeg's file of the card
// at every millisecond back from the frame's arrival.
TEST(PacedStreamTest, EachFrameShowsTheClockOfItsSlotOrLater) {
  // A period of a whole number of milliseconds that is exact in binary, 1/8 s, so that every
  // slot falls on a whole millisecond after the stream's start.
  constexpr int kFramesPerSecond = 8;
  constexpr std::uint32_t kPeriodMs = 1000 / kFramesPerSecond;
  constexpr int kFrames = 5;
  StreamOptions options;
  options.framesPerSecond = kFramesPerSecond;
  RunningServer server(options);
  const std::uint32_t connectMs = GetTickCount();
  LoopbackClient client(server.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  // The frames are read as they come; the search for their clocks, which takes a while, waits.
  std::vector<StreamPart> parts(kFrames);
  std::vector<std::uint32_t> arrivalMs(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(ReadPart(client, parts[i])) << "frame " << i + 1;
    arrivalMs[i] = GetTickCount();
  }

  std::int64_t bytesBefore = 0;
  for (int i = 0; i < kFrames; ++i) {
    const std::int32_t number = i + 1;
    // The rate is 0 until the stream has run a whole second. It is worked out as the frame
    // before this one is made, so no more seconds than had passed when that frame arrived.
    std::vector<std::int32_t> rates = {0};
    const std::uint32_t ranMs = i == 0 ? 0 : arrivalMs[i - 1] - connectMs;
    for (std::int64_t seconds = 1; seconds * 1000 <= ranMs; ++seconds) {
      rates.push_back(static_cast<std::int32_t>(bytesBefore / seconds));
    }
    bytesBefore += static_cast<std::int64_t>(parts[i].jpeg.size());

    const std::uint32_t slotMs = connectMs + static_cast<std::uint32_t>(i) * kPeriodMs;
    ASSERT_GE(static_cast<std::int32_t>(arrivalMs[i] - slotMs), 0)
        << "frame " << number << " arrived before its slot";
    // Back to two periods before the slot, so that a clock a period old is found and shown.
    const std::uint32_t earliestMs = slotMs - 2 * kPeriodMs;
    const auto span = static_cast<std::int32_t>(arrivalMs[i] - earliestMs);
    std::optional<std::uint32_t> drawnMs;
    for (std::int32_t back = 0; back <= span && !drawnMs; ++back) {
      const std::uint32_t tickMs = arrivalMs[i] - static_cast<std::uint32_t>(back);
      for (const std::int32_t rate : rates) {
        if (ReferenceFile(tickMs, number, rate) == parts[i].jpeg) drawnMs = tickMs;
      }
    }
    ASSERT_TRUE(drawnMs.has_value()) << "frame " << number << " is the card at no clock from "
                                     << earliestMs << " to " << arrivalMs[i] << " ms";
    EXPECT_GE(static_cast<std::int32_t>(*drawnMs - slotMs), 0)
        << "frame " << number << " shows " << *drawnMs << " ms, "
        << static_cast<std::int32_t>(slotMs - *drawnMs) << " ms before its slot began";
  }
}

}  // namespace
}  // namespace zv::test
