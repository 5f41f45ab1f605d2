// The faults that are about time: a late head, a bandwidth limit, and runs that repeat with a
// seed. Each takes a few seconds of wall-clock time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/system/fault/FaultWire.h"

namespace zv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(FaultTiming, ALateHeadComesAfterItsTimeAndTheStreamFollows) {
  RunningServer server(FaultOptions({"late-head:after=600ms"}));
  const auto start = steady_clock::now();
  LoopbackClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  EXPECT_GE(steady_clock::now() - start, milliseconds(590));
  StreamPart part;
  EXPECT_TRUE(ReadPart(client, part));
}

TEST(FaultTiming, ABandwidthLimitHoldsTheRateWithinTenPercent) {
  constexpr double kBytesPerSecond = 200'000;
  RunningServer server(FaultOptions({"bandwidth:rate=200k"}));
  LoopbackClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  // From the first part on, for four seconds: the bytes read in that time.
  StreamPart part;
  ASSERT_TRUE(ReadPart(client, part));
  const auto start = steady_clock::now();
  std::size_t bytes = 0;
  std::string chunk;
  while (steady_clock::now() - start < std::chrono::seconds(4)) {
    ASSERT_TRUE(client.ReadExactly(1000, chunk));
    bytes += chunk.size();
  }
  const double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
  const double rate = static_cast<double>(bytes) / seconds;
  RecordProperty("bytes_per_second", static_cast<int>(rate));
  EXPECT_NEAR(rate, kBytesPerSecond, 0.1 * kBytesPerSecond);
}

// The faults named part by part over the first `parts` parts of a new server's first client.
std::string FaultsSeen(std::uint64_t seed, int parts) {
  RunningServer server(
      FaultOptions({"corrupt:p=0.4", "truncate:p=0.3"}, seed, std::nullopt, PartStamps::On));
  LoopbackClient client(server.Port());
  EXPECT_TRUE(client.SendAll("GET / HTTP/1.1\r\n\r\n"));
  std::string head;
  EXPECT_TRUE(ReadResponseHead(client, head));
  std::string seen;
  for (int i = 0; i < parts; ++i) {
    StreamPart part;
    if (!ReadPart(client, part)) return seen + "(ended)";
    seen += HeadField(part.head, "X-Fault").value_or("-") + " ";
  }
  return seen;
}

TEST(FaultTiming, TheSameSeedDamagesTheSamePartsAndAnotherDoesNot) {
  const std::string first = FaultsSeen(77, 40);
  EXPECT_NE(first.find("corrupt"), std::string::npos);
  EXPECT_NE(first.find("truncate"), std::string::npos);
  EXPECT_EQ(FaultsSeen(77, 40), first);
  EXPECT_NE(FaultsSeen(78, 40), first);
}

}  // namespace
}  // namespace zv::test
