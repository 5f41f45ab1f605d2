// A client that stops reading without closing holds only its own worker: once the socket
// buffers between them are full, that worker waits in its send and uses no processor time, while
// another client goes on being served. The other client's frame rate, alone and beside the
// stalled one, is printed as a figure: on a shared machine it moves with whatever else runs, so
// it is no test of the server.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/system/load/CountingReader.h"
#include "tests/system/load/Gauges.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

// Measures alternate, alone and with a stalled client, beginning and ending alone; each measure
// with a stalled client is compared with the mean of the two alone around it, so that a slow
// drift in the machine's other work cancels out, and the median of those ratios is printed.
constexpr int kRounds = 3;
constexpr std::chrono::milliseconds kWindow{1500};
// A worker whose processor time has not moved for this long is taken as waiting in its send.
constexpr std::chrono::milliseconds kRestingFor{500};
// The processor time a waiting worker may be charged over kWindow. The kernel charges a whole
// clock tick to a thread that was running when the tick came, so a waiting thread is not always
// charged exactly nothing; a worker that kept trying to send would be charged most of kWindow.
constexpr std::chrono::milliseconds kRestingCpuAllowance{100};

// Waits until `tid` has used no processor time for kRestingFor; false if it did not come to
// rest within kSettleTimeout.
bool WaitUntilResting(pid_t tid) {
  auto lastCpu = ThreadCpuTimeOf(::getpid(), tid);
  auto lastChange = std::chrono::steady_clock::now();
  return WaitUntil(
      [&] {
        const auto cpu = ThreadCpuTimeOf(::getpid(), tid);
        const auto now = std::chrono::steady_clock::now();
        if (cpu != lastCpu) {
          lastCpu = cpu;
          lastChange = now;
        }
        return now - lastChange >= kRestingFor;
      },
      kSettleTimeout);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

TEST(SlowReader, StalledClientWaitsInItsSendWhileOthersAreServed) {
  RunningServer server;
  ASSERT_NE(server.Port(), 0);
  CountingReader measured(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return measured.Parts() >= 10 || measured.Failed(); }));
  ASSERT_FALSE(measured.Failed());

  std::vector<double> alone{measured.Rate(kWindow)};
  std::vector<double> withStalled;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const std::set<pid_t> threadsBefore = ThreadIdsOf(::getpid());
    LoopbackClient stalled(server.Port());
    ASSERT_TRUE(stalled.Connected());
    // Its worker is the one thread that appears.
    std::vector<pid_t> newThreads;
    ASSERT_TRUE(WaitUntil([&] {
      const std::set<pid_t> now = ThreadIdsOf(::getpid());
      newThreads.clear();
      std::set_difference(now.begin(), now.end(), threadsBefore.begin(), threadsBefore.end(),
                          std::back_inserter(newThreads));
      return !newThreads.empty();
    }));
    ASSERT_EQ(newThreads.size(), 1u);
    const pid_t stalledWorker = newThreads.front();
    ASSERT_TRUE(WaitUntilResting(stalledWorker)) << "the stalled client's worker never rested";
    int queued = 0;
    ASSERT_EQ(::ioctl(stalled.Socket().Get(), FIONREAD, &queued), 0);
    // The stalled client's receive buffer holds what the worker sent before it came to rest.
    EXPECT_GT(queued, 0);
    const auto restingCpu = ThreadCpuTimeOf(::getpid(), stalledWorker);

    const long long partsBefore = measured.Parts();
    withStalled.push_back(measured.Rate(kWindow));
    const long long partsDuring = measured.Parts() - partsBefore;
    const auto cpuDuringMeasure = ThreadCpuTimeOf(::getpid(), stalledWorker) - restingCpu;
    EXPECT_GT(partsDuring, 0) << "round " << round + 1
                              << ": the other client got nothing beside the stalled one";
    EXPECT_LE(cpuDuringMeasure.count(), kRestingCpuAllowance.count())
        << "round " << round + 1 << ": the stalled client's worker did not wait in its send";
    stalled.Reset();
    ASSERT_TRUE(WaitUntil([&] { return ThreadIdsOf(::getpid()).count(stalledWorker) == 0; },
                          kSettleTimeout));
    alone.push_back(measured.Rate(kWindow));

    const double aloneAround = (alone[alone.size() - 2] + alone.back()) / 2;
    ratios.push_back(aloneAround > 0 ? withStalled.back() / aloneAround : 0.0);
    std::printf(
        "round %d: alone %.0f, with a stalled client %.0f, alone %.0f frames/s: ratio %.2f (the "
        "stalled client had %d bytes unread; its worker used %lld ms of processor time while "
        "measured)\n",
        round + 1, alone[alone.size() - 2], withStalled.back(), alone.back(), ratios.back(), queued,
        static_cast<long long>(cpuDuringMeasure.count()));
  }
  ASSERT_FALSE(measured.Failed());

  const double ratio = Median(ratios);
  std::printf(
      "frame rate alone %.0f frames/s (median of %zu), with a stalled client %.0f frames/s "
      "(median of %zu): median ratio %.2f\n",
      Median(alone), alone.size(), Median(withStalled), withStalled.size(), ratio);
  EXPECT_TRUE(server.Ui().Messages().empty());
}

}  // namespace
}  // namespace zv::test
