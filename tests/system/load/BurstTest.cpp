// Clients that all connect at the same moment are all served: each gets the head and a whole
// first frame, with one worker per connection running side by side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "testing/StreamReader.h"
#include "tests/support/Loopback.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

// One client of the burst, read without blocking so that one thread can serve them all.
struct BurstClient {
  FileDescriptor socket;
  StreamItems stream{StreamStart::Response};
  bool complete = false;
  bool failed = false;
  std::string head;
  StreamPart part;
  Clock::duration timeToFirstFrame{};
};

FileDescriptor ConnectWithoutWaiting(std::uint16_t port) {
  FileDescriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (!socket.Valid()) return socket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const int result =
      ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result != 0 && errno != EINPROGRESS) socket.Reset();
  return socket;
}

// Reads what has arrived; true while the client still waits for the rest of its first frame.
bool ReadAvailable(BurstClient& client, Clock::time_point start) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(client.socket.Get(), chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      client.failed = true;
      return false;
    }
    std::string_view rest(chunk, static_cast<std::size_t>(got));
    while (!rest.empty() && !client.complete) {
      const StreamItems::Taken taken = client.stream.Feed(rest);
      rest.remove_prefix(taken.consumed);
      if (taken.item == StreamItems::Item::ResponseHead) client.head = client.stream.ResponseHead();
      if (taken.item == StreamItems::Item::Part) client.part = std::move(client.stream.Part());
      client.complete = taken.item == StreamItems::Item::Part;
      if (client.stream.Error() != StreamError::None) {
        client.failed = true;
        return false;
      }
    }
    if (client.complete) {
      client.timeToFirstFrame = Clock::now() - start;
      // Done with it: the worker ends with its next send, and its share of the processor goes
      // to the clients still waiting.
      const linger abortive{1, 0};
      ::setsockopt(client.socket.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      client.socket.Reset();
      return false;
    }
  }
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

TEST(Burst, ClientsConnectingAtOnceAllGetAValidFirstFrame) {
  RunningServer server;
  ASSERT_NE(server.Port(), 0);
  const std::size_t threadsBefore = CountThreads();

  std::vector<BurstClient> clients(kBurstClients);
  const Clock::time_point start = Clock::now();
  for (BurstClient& client : clients) client.socket = ConnectWithoutWaiting(server.Port());
  const Clock::duration connectTime = Clock::now() - start;
  for (const BurstClient& client : clients) ASSERT_TRUE(client.socket.Valid());

  std::size_t threadsPeak = threadsBefore;
  // Counting threads reads a directory of hundreds of entries: a few times a second is enough.
  Clock::time_point nextThreadCount = start;
  std::vector<pollfd> waiting;
  std::vector<BurstClient*> owners;
  const Clock::time_point deadline = start + kSettleTimeout;
  // Every pass reads from at least one client or waits for one, up to the deadline.
  while (Clock::now() < deadline) {
    waiting.clear();
    owners.clear();
    for (BurstClient& client : clients) {
      if (client.socket.Valid()) {
        waiting.push_back({client.socket.Get(), POLLIN, 0});
        owners.push_back(&client);
      }
    }
    if (waiting.empty()) break;
    if (Clock::now() >= nextThreadCount) {
      threadsPeak = std::max(threadsPeak, CountThreads());
      nextThreadCount = Clock::now() + std::chrono::milliseconds(50);
    }
    const int ready = ::poll(waiting.data(), waiting.size(), 100);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents != 0 && !ReadAvailable(*owners[i], start) && owners[i]->failed) {
        owners[i]->socket.Reset();
      }
    }
  }
  const Clock::duration burstTime = Clock::now() - start;

  std::vector<Clock::duration> times;
  int served = 0;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const BurstClient& client = clients[i];
    if (!client.complete) {
      ADD_FAILURE() << "client " << i << ": "
                    << (client.failed ? "stream broken or malformed" : "no first frame in time");
      continue;
    }
    EXPECT_TRUE(IsValidStart(client.head, client.part)) << "client " << i;
    times.push_back(client.timeToFirstFrame);
    ++served;
  }
  EXPECT_EQ(served, kBurstClients);
  ASSERT_FALSE(times.empty());
  std::sort(times.begin(), times.end());
  std::printf(
      "burst: %d clients connected in %.1f ms; %d served with a valid first frame; time to "
      "first frame: median %.1f ms, max %.1f ms, min %.1f ms; all done in %.1f ms; threads %zu "
      "before, %zu at peak\n",
      kBurstClients, Milliseconds(connectTime), served, Milliseconds(times[times.size() / 2]),
      Milliseconds(times.back()), Milliseconds(times.front()), Milliseconds(burstTime),
      threadsBefore, threadsPeak);

  EXPECT_TRUE(WaitUntil([&] { return CountThreads() <= threadsBefore; }, kSettleTimeout));
  EXPECT_TRUE(server.Ui().Messages().empty());
}

}  // namespace
}  // namespace zv::test
