// A server out of descriptors keeps running: it rests while it cannot accept, makes no report
// but one line on standard error that says what ran out, and serves the clients that waited as
// soon as others leave. The descriptor limit applies to
// a whole process, so the server runs in a child process with a low limit of its own.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/system/load/ChildServer.h"
#include "tests/system/load/Gauges.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

constexpr int kDescriptorLimit = 64;
// Far more than fit: every client beyond the limit waits in the listener's backlog.
constexpr int kClients = kDescriptorLimit + 40;

bool HasArrived(const LoopbackClient& client) {
  pollfd readable{client.Socket().Get(), POLLIN, 0};
  return ::poll(&readable, 1, 0) == 1;
}

int CountServed(const std::vector<std::unique_ptr<LoopbackClient>>& clients) {
  int served = 0;
  for (const auto& client : clients) served += HasArrived(*client) ? 1 : 0;
  return served;
}

TEST(DescriptorExhaustion, ServerOutOfDescriptorsGoesOnWithOneLineAndNoReport) {
  ChildServer child({ZV_LOAD_SERVER_PATH, std::to_string(kDescriptorLimit)});
  ASSERT_TRUE(child.Listening());
  const pid_t pid = child.Pid();
  const std::size_t descriptorsAtStart = OpenDescriptorsOf(pid);
  // The threads before any client: the main thread and the listener (and whatever the
  // sanitizers run). Workers come later.
  const std::set<pid_t> serverThreads = ThreadIdsOf(pid);
  const auto serverCpuTime = [&] {
    std::chrono::milliseconds total{};
    for (const pid_t tid : serverThreads) total += ThreadCpuTimeOf(pid, tid);
    return total;
  };
  {
    LoopbackClient warmUp(child.Port());
    ASSERT_TRUE(ReadsValidStream(warmUp, 1));
  }
  ASSERT_TRUE(WaitUntil([&] { return OpenDescriptorsOf(pid) <= descriptorsAtStart; }));
  const int capacity = kDescriptorLimit - static_cast<int>(descriptorsAtStart);
  ASSERT_GT(capacity, 0);

  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<LoopbackClient>(child.Port()));
    ASSERT_TRUE(clients.back()->Connected()) << "client " << i;
  }
  ASSERT_TRUE(WaitUntil([&] { return OpenDescriptorsOf(pid) >= kDescriptorLimit; }))
      << "the server never ran out of descriptors: " << OpenDescriptorsOf(pid);
  // Exactly as many as fit are served; the others wait.
  ASSERT_TRUE(WaitUntil([&] { return CountServed(clients) >= capacity; }, kSettleTimeout))
      << CountServed(clients) << " served";
  const int servedWhileOut = CountServed(clients);
  EXPECT_EQ(servedWhileOut, capacity);
  EXPECT_LT(servedWhileOut, kClients);

  // While out of descriptors the listener rests between attempts instead of spinning: its
  // processor time over a second is printed.
  const auto cpuBefore = serverCpuTime();
  const auto wallBefore = std::chrono::steady_clock::now();
  WaitUntil([&] { return !child.Running(); }, std::chrono::seconds(1));
  const auto cpuUsed = serverCpuTime() - cpuBefore;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  ASSERT_TRUE(child.Running());

  std::vector<std::unique_ptr<LoopbackClient>> served;
  std::vector<std::unique_ptr<LoopbackClient>> waiting;
  for (auto& client : clients)
    (HasArrived(*client) ? served : waiting).push_back(std::move(client));
  ASSERT_EQ(served.size(), static_cast<std::size_t>(servedWhileOut));
  for (std::size_t i = 0; i < served.size(); ++i) {
    EXPECT_TRUE(ReadsValidStream(*served[i], 1)) << "served client " << i;
  }
  for (auto& client : served) client->Reset();
  // Their workers end with their next send, and the clients that waited are taken in turn.
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    EXPECT_TRUE(ReadsValidStream(*waiting[i], 1)) << "waiting client " << i;
  }
  std::printf(
      "descriptor limit %d: %zu open at start, %d clients, %d served while out of descriptors, "
      "listener processor time %.0f ms per second meanwhile; the %zu that waited were served "
      "once the others left\n",
      kDescriptorLimit, descriptorsAtStart, kClients, servedWhileOut,
      static_cast<double>(cpuUsed.count()) / seconds, waiting.size());
  waiting.clear();

  LoopbackClient fresh(child.Port());
  EXPECT_TRUE(ReadsValidStream(fresh, 2));
  EXPECT_TRUE(child.Running());
  const std::string errors = child.Stop();
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(errors.find("accept error"), std::string::npos) << errors;
  // One line, however many accepts failed (the test takes far less than the minute after which
  // a second one may come), and nothing else.
  const std::string line = "zembroview: out of file descriptors (EMFILE) with ";
  EXPECT_TRUE(errors.starts_with(line)) << errors;
  EXPECT_EQ(errors.find(line, 1), std::string::npos) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

}  // namespace
}  // namespace zv::test
