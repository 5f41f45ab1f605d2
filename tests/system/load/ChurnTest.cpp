// Connections that end in every way, many at once, leave nothing behind in the server: each
// worker ends with its failed send, closing its socket, and the next client is served as the
// first was.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "http/WireFormat.h"
#include "tests/support/Loopback.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

// How far into its stream a client is when it leaves.
enum class Moment { BeforeHead, MidHead, MidFrame };
// How it leaves: close() (a FIN, or a reset when received bytes were left unread), a half-close
// whose close follows only after the rest of its batch has gone, or a reset.
enum class Ending { Close, HalfCloseThenClose, Reset };

struct Way {
  Moment moment;
  Ending ending;
};

constexpr Way kWays[] = {
    {Moment::BeforeHead, Ending::Close},
    {Moment::BeforeHead, Ending::HalfCloseThenClose},
    {Moment::BeforeHead, Ending::Reset},
    {Moment::MidHead, Ending::Close},
    {Moment::MidHead, Ending::HalfCloseThenClose},
    {Moment::MidHead, Ending::Reset},
    {Moment::MidFrame, Ending::Close},
    {Moment::MidFrame, Ending::HalfCloseThenClose},
    {Moment::MidFrame, Ending::Reset},
};
constexpr int kWayCount = static_cast<int>(std::size(kWays));

// Several threads churn at once, each opening a batch of clients together, taking each to its
// moment, then ending them all.
constexpr int kChurners = 4;
constexpr int kBatch = 25;
constexpr int kRounds = kChurnConnections / (kChurners * kBatch);
static_assert(kRounds * kChurners * kBatch == kChurnConnections);

// Bytes of the first part a client reads before leaving mid-frame; every frame is far longer.
constexpr std::size_t kSomeOfAFrame = 1000;

bool ReachMoment(LoopbackClient& client, Moment moment) {
  std::string bytes;
  switch (moment) {
    case Moment::BeforeHead:
      return true;
    case Moment::MidHead:
      return client.ReadExactly(ResponseHead().size() / 2, bytes);
    case Moment::MidFrame:
      return ReadResponseHead(client, bytes) && client.ReadExactly(kSomeOfAFrame, bytes);
  }
  return false;
}

void Leave(LoopbackClient& client, Ending ending) {
  switch (ending) {
    case Ending::Close:
      client.Close();
      break;
    case Ending::HalfCloseThenClose:
      ::shutdown(client.Socket().Get(), SHUT_WR);
      break;
    case Ending::Reset:
      client.Reset();
      break;
  }
}

struct ChurnTally {
  std::atomic<int> connections{0};
  std::atomic<int> failures{0};
  std::atomic<int> churnersDone{0};
};

void Churn(std::uint16_t port, int churner, ChurnTally& tally) {
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<LoopbackClient>> batch;
    batch.reserve(kBatch);
    for (int i = 0; i < kBatch; ++i) batch.push_back(std::make_unique<LoopbackClient>(port));
    // Consecutive connections of every churner take the ways in turn, from different starts.
    const int first = churner + round * kBatch;
    for (int i = 0; i < kBatch; ++i) {
      const Way way = kWays[(first + i) % kWayCount];
      if (!batch[i]->Connected() || !ReachMoment(*batch[i], way.moment)) ++tally.failures;
    }
    for (int i = 0; i < kBatch; ++i) {
      Leave(*batch[i], kWays[(first + i) % kWayCount].ending);
      ++tally.connections;
    }
    // Closes the half-closed ones.
    batch.clear();
  }
  ++tally.churnersDone;
}

TEST(Churn, ConnectionsEndingInEveryWayLeaveNoDescriptorOrThread) {
  RunningServer server;
  ASSERT_TRUE(WarmUp(server));
  const std::size_t descriptorsBefore = CountOpenDescriptors();
  const std::size_t threadsBefore = CountThreads();

  const auto start = std::chrono::steady_clock::now();
  ChurnTally tally;
  std::vector<std::thread> churners;
  churners.reserve(kChurners);
  for (int churner = 0; churner < kChurners; ++churner) {
    churners.emplace_back(Churn, server.Port(), churner, std::ref(tally));
  }
  std::size_t descriptorsPeak = descriptorsBefore;
  std::size_t threadsPeak = threadsBefore;
  // Every read of a churner gives up after kIoTimeout, so the churn ends well within this.
  const bool churnEnded = WaitUntil(
      [&] {
        descriptorsPeak = std::max(descriptorsPeak, CountOpenDescriptors());
        threadsPeak = std::max(threadsPeak, CountThreads());
        return tally.churnersDone.load() == kChurners;
      },
      kSettleTimeout * 4);
  for (std::thread& churner : churners) churner.join();
  const auto churnTime = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(churnEnded);
  EXPECT_EQ(tally.connections.load(), kChurnConnections);
  EXPECT_EQ(tally.failures.load(), 0) << "connections that failed before their moment to leave";

  const bool settled = WaitUntil(
      [&] {
        return CountOpenDescriptors() <= descriptorsBefore && CountThreads() <= threadsBefore;
      },
      kSettleTimeout);
  const auto settleTime = std::chrono::steady_clock::now() - start - churnTime;
  std::printf(
      "churn: %d connections in %.2f s; descriptors %zu before, %zu at peak, %zu after; "
      "threads %zu before, %zu at peak, %zu after (settled %.2f s after the churn)\n",
      tally.connections.load(), std::chrono::duration<double>(churnTime).count(), descriptorsBefore,
      descriptorsPeak, CountOpenDescriptors(), threadsBefore, threadsPeak, CountThreads(),
      std::chrono::duration<double>(settleTime).count());
  EXPECT_TRUE(settled) << "descriptors " << CountOpenDescriptors() << " (was " << descriptorsBefore
                       << "), threads " << CountThreads() << " (was " << threadsBefore << ")";
  EXPECT_TRUE(server.Ui().Messages().empty());
  LoopbackClient fresh(server.Port());
  EXPECT_TRUE(ReadsValidStream(fresh, 3));
}

}  // namespace
}  // namespace zv::test
