// What each fault puts on the wire, as a raw client reads it over a real socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "tests/support/JpegFile.h"
#include "tests/system/fault/FaultWire.h"

namespace zv::test {
namespace {

constexpr std::string_view kRequest = "GET / HTTP/1.1\r\nHost: camera\r\n\r\n";

enum class Ending { Fin, Reset, Other };

// How the stream ends after what was read: the bytes still to come, then an orderly close, a
// reset, or neither within the time-out.
Ending ReadEnding(LoopbackClient& client, std::string& rest) {
  if (client.ReadToEnd(rest)) return Ending::Fin;
  return errno == ECONNRESET ? Ending::Reset : Ending::Other;
}

// A client that asked for the stream (so that it may be read under --timestamps) and read its
// head.
void Open(LoopbackClient& client, PartStamps stamps) {
  ASSERT_TRUE(client.Connected());
  if (stamps == PartStamps::On) {
    ASSERT_TRUE(client.SendAll(kRequest));
  }
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  ASSERT_NE(head.find("multipart/x-mixed-replace"), std::string::npos);
}

TEST(FaultWire, DropAndResetEndTheStreamRightAfterTheirPartWithAFinOrAReset) {
  struct Case {
    std::string fault;
    int parts;
    Ending ending;
  };
  const std::vector<Case> cases = {
      {"drop:after=0", 0, Ending::Fin},
      {"drop:after=3", 3, Ending::Fin},
      {"reset:after=2", 2, Ending::Reset},
      {"reset:after=0", 0, Ending::Reset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    RunningServer server(FaultOptions({c.fault}));
    LoopbackClient client(server.Port());
    Open(client, PartStamps::Off);
    for (int i = 0; i < c.parts; ++i) {
      StreamPart part;
      ASSERT_TRUE(ReadPart(client, part)) << "part " << i + 1;
    }
    std::string rest;
    EXPECT_EQ(ReadEnding(client, rest), c.ending);
    // Nothing of a further part: the end comes right after the last whole one.
    EXPECT_EQ(rest, "");
  }
}

TEST(FaultWire, AStallIsSilentForItsTimeAndTheStreamGoesOn) {
  RunningServer server(FaultOptions({"stall:after=2,for=500ms"}, 1, std::nullopt, PartStamps::On));
  LoopbackClient client(server.Port());
  Open(client, PartStamps::On);
  StreamPart second;
  ASSERT_TRUE(ReadPart(client, second));
  ASSERT_TRUE(ReadPart(client, second));
  StreamPart third;
  ASSERT_TRUE(ReadPart(client, third));
  // Each part's stamp is the moment its frame was drawn: the third was drawn after the stall,
  // which began once the second had been sent. The stamps, not the moments the parts are read,
  // since a reader that is late for the second would see a shorter gap.
  const auto stampMicros = [](const StreamPart& part) {
    const std::string stamp = HeadField(part.head, "X-Timestamp").value_or("0.0");
    return std::stoll(stamp.substr(0, stamp.find('.'))) * 1'000'000 +
           std::stoll(stamp.substr(stamp.find('.') + 1));
  };
  EXPECT_GE(stampMicros(third) - stampMicros(second), 500'000);
  StreamPart fourth;
  ASSERT_TRUE(ReadPart(client, fourth));
  EXPECT_TRUE(ParseJpegMarkers(fourth.jpeg).ok);
}

TEST(FaultWire, AFreezeSendsTheSameFileAgainThenNumbersGoOnByParts) {
  RunningServer server(FaultOptions({"freeze:after=2,for=300ms"}, 1, 20.0, PartStamps::On));
  LoopbackClient client(server.Port());
  Open(client, PartStamps::On);
  StreamPart frozen;
  ASSERT_TRUE(ReadPart(client, frozen));
  ASSERT_TRUE(ReadPart(client, frozen));
  EXPECT_EQ(HeadField(frozen.head, "X-Frame"), "2");
  int repeats = 0;
  // At 20 fps a 300 ms freeze is about six repeats; the bound only ends a broken stream.
  for (int partNumber = 3; partNumber <= 60; ++partNumber) {
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
    if (HeadField(part.head, "X-Fault") == "freeze") {
      ++repeats;
      EXPECT_EQ(part.jpeg, frozen.jpeg);
      EXPECT_EQ(HeadField(part.head, "X-Frame"), "2");
      EXPECT_EQ(HeadField(part.head, "X-Timestamp"), HeadField(frozen.head, "X-Timestamp"));
      continue;
    }
    // The first part after the freeze is numbered by its place in the stream.
    EXPECT_EQ(HeadField(part.head, "X-Frame"), std::to_string(partNumber));
    EXPECT_NE(part.jpeg, frozen.jpeg);
    break;
  }
  EXPECT_GE(repeats, 2);
  EXPECT_LE(repeats, 12);
}

TEST(FaultWire, DamagedPartsSayWhatWasDoneAndKeepTheirFraming) {
  struct Case {
    std::string fault;
    std::string named;
  };
  for (const Case& c :
       std::vector<Case>{{"corrupt:p=1", "corrupt"}, {"truncate:p=1", "truncate"}}) {
    SCOPED_TRACE(c.fault);
    RunningServer server(FaultOptions({c.fault}, 3, std::nullopt, PartStamps::On));
    LoopbackClient client(server.Port());
    Open(client, PartStamps::On);
    for (int i = 1; i <= 5; ++i) {
      StreamPart part;
      // The reader takes each part by its Content-Length: the framing holds.
      ASSERT_TRUE(ReadPart(client, part)) << "part " << i;
      EXPECT_EQ(HeadField(part.head, "X-Fault"), c.named);
      EXPECT_EQ(HeadField(part.head, "X-Frame"), std::to_string(i));
      ASSERT_GE(part.jpeg.size(), 1u);
      EXPECT_EQ(part.jpeg[0], 0xFF);
      const bool ends = part.jpeg.size() >= 2 && part.jpeg[part.jpeg.size() - 2] == 0xFF &&
                        part.jpeg.back() == 0xD9;
      if (c.named == "corrupt") {
        EXPECT_TRUE(ends);
        EXPECT_TRUE(ParseJpegMarkers(part.jpeg).ok);
      } else {
        EXPECT_FALSE(ends);
      }
    }
  }
}

TEST(FaultWire, ATruncationThatClaimsTheWholeLengthIsFollowedByTheNextPartTooSoon) {
  RunningServer server(
      FaultOptions({"truncate:p=1,length=claimed"}, 3, std::nullopt, PartStamps::On));
  LoopbackClient client(server.Port());
  Open(client, PartStamps::On);
  // Two parts' worth at least: a frame is about 21 KB.
  std::string bytes;
  ASSERT_TRUE(client.ReadExactly(60'000, bytes));
  const std::size_t bodyStart = bytes.find("\r\n\r\n") + 4;
  const std::string head = bytes.substr(0, bodyStart);
  EXPECT_EQ(HeadField(head, "X-Fault"), "truncate");
  const std::optional<std::string> claimed = HeadField(head, "Content-Length");
  ASSERT_TRUE(claimed);
  const std::size_t next = bytes.find("\r\n--myboundary\r\n", bodyStart);
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(next - bodyStart, std::stoul(*claimed));
  EXPECT_GT(std::stoul(*claimed), 1000u);
}

// Which of `count` connections, one after the other, were closed right after their head: a
// string of 'x' (closed) and '.' (streamed).
std::string DroppedConnections(std::uint64_t seed, double share, int count) {
  StreamOptions options = FaultOptions({"drop:after=0"}, seed);
  auto plan = std::make_shared<FaultPlan>(*options.faults);
  plan->share = share;
  options.faults = std::move(plan);
  RunningServer server(options);
  std::string seen;
  for (int i = 0; i < count; ++i) {
    LoopbackClient client(server.Port());
    std::string head;
    if (!client.Connected() || !ReadResponseHead(client, head)) return seen + "(failed)";
    StreamPart part;
    seen += ReadPart(client, part) ? '.' : 'x';
  }
  return seen;
}

TEST(FaultWire, TheShareOfConnectionsFollowsTheSeedConnectionByConnection) {
  constexpr int kConnections = 200;
  const std::string first = DroppedConnections(11, 0.3, kConnections);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kConnections)) << first;
  const auto dropped = std::count(first.begin(), first.end(), 'x');
  // 60 expected; the bounds are five standard deviations (6.5) either side.
  EXPECT_GE(dropped, 28);
  EXPECT_LE(dropped, 92);
  EXPECT_EQ(DroppedConnections(11, 0.3, kConnections), first);
  EXPECT_NE(DroppedConnections(12, 0.3, kConnections), first);
}

}  // namespace
}  // namespace zv::test
