// The load client against the real server, and against a peer that sends what the server never
// should.
#include "bench/load/LoadRun.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encoder/FrameFormat.h"
#include "http/WireFormat.h"
#include "net/Socket.h"
#include "server/ServerEvents.h"
#include "server/StreamOptions.h"
#include "testcard/FrameSize.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"

namespace zv::load {
namespace {

// A run long enough for anything it waits for; runs that end by themselves end far sooner.
constexpr double kBoundSeconds = 60.0;

TEST(LoadRunTest, ReadsTheClockOfEveryFirstFrameOfConnectionsInSequence) {
  const test::RunningServer server;
  ASSERT_NE(server.Port(), 0);
  LoadOptions options;
  options.ports = {server.Port()};
  options.clients = 3;
  options.connectionsInSequence = 4;
  options.seconds = kBoundSeconds;
  options.measureAge = true;
  LoadRun run(options);
  const LoadResults results = run.Run();

  EXPECT_FALSE(results.Failed()) << results.firstError;
  EXPECT_EQ(results.connectionsOpened, 12);
  EXPECT_EQ(results.firstFrameMs.size(), 12u);
  EXPECT_EQ(results.framesPerClient, (std::vector<std::int64_t>{4, 4, 4}));
  EXPECT_EQ(results.unreadableClocks, 0);
  ASSERT_EQ(results.frameAgesMs.size(), 12u);
  // A clock read wrong, or from the wrong frame, would show as a frame from the future.
  for (const std::int64_t age : results.frameAgesMs) EXPECT_GE(age, 0);
  EXPECT_LT(results.elapsedSeconds, kBoundSeconds);
}

// At the server's size and quality the clock is read where the card puts it; told another size,
// the client reads no clock at all rather than a wrong one.
TEST(LoadRunTest, ReadsTheClockOfFramesOfTheFormatItIsTold) {
  struct Case {
    FrameFormat served;
    FrameFormat told;
    std::int64_t unreadable;
  };
  const Case cases[] = {
      {{{320, 200}, 50}, {{320, 200}, 50}, 0},
      {{{641, 401}, 90}, {{641, 401}, 90}, 0},
      {{{1280, 720}, 75}, {{1280, 720}, 75}, 0},
      {{{641, 401}, 90}, {{640, 400}, 90}, 6},
      // Its clock where the client looks, but not the size it was told.
      {{{640, 480}, 90}, {{640, 400}, 90}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("served " + FrameSizeText(c.served.size) + " at quality " +
                 std::to_string(c.served.quality) + ", told " + FrameSizeText(c.told.size));
    StreamOptions stream;
    stream.format = c.served;
    const test::RunningServer server(stream);
    ASSERT_NE(server.Port(), 0);
    LoadOptions options;
    options.ports = {server.Port()};
    options.clients = 2;
    options.connectionsInSequence = 3;
    options.seconds = kBoundSeconds;
    options.measureAge = true;
    options.frameFormat = c.told;
    LoadRun run(options);
    const LoadResults results = run.Run();

    EXPECT_FALSE(results.Failed()) << results.firstError;
    EXPECT_EQ(results.framesPerClient, (std::vector<std::int64_t>{3, 3}));
    EXPECT_EQ(results.unreadableClocks, c.unreadable);
    EXPECT_EQ(static_cast<std::int64_t>(results.frameAgesMs.size()), 6 - c.unreadable);
    for (const std::int64_t age : results.frameAgesMs) EXPECT_GE(age, 0);
  }
}

TEST(LoadRunTest, APacedClientTakesNoMoreFramesThanItsSchedule) {
  const test::RunningServer server;
  ASSERT_NE(server.Port(), 0);
  LoadOptions options;
  options.ports = {server.Port()};
  options.clients = 2;
  options.framesPerSecond = 20.0;
  options.seconds = 1.0;
  options.measureAge = true;
  LoadRun run(options);
  const LoadResults results = run.Run();

  EXPECT_FALSE(results.Failed()) << results.firstError;
  // Frame n is due n / 20 s after the connect, so a second holds 21 at most.
  for (const std::int64_t frames : results.framesPerClient) {
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 21);
  }
  EXPECT_EQ(results.unreadableClocks, 0);
  EXPECT_EQ(static_cast<std::int64_t>(results.frameAgesMs.size()),
            results.framesPerClient[0] + results.framesPerClient[1]);
}

// Counts the connections a server starts to serve.
class ConnectionCount final : public ServerEvents {
 public:
  void ConnectionStarted(const Endpoint& /*peer*/) override { ++started_; }
  [[nodiscard]] int Started() const { return started_; }

 private:
  std::atomic<int> started_{0};
};

// Client i goes to the (i mod N)th port, with every connection it makes in sequence.
TEST(LoadRunTest, SpreadsTheClientsOverThePortsInTurn) {
  struct Case {
    int clients;
    int sequence;
    std::vector<int> connectionsPerServer;
  };
  const Case cases[] = {
      {7, 1, {3, 2, 2}},
      {3, 2, {2, 2, 2}},
      {2, 3, {3, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clients) + " clients, " + std::to_string(c.sequence) +
                 " connections each");
    std::vector<std::shared_ptr<ConnectionCount>> counts;
    std::vector<std::unique_ptr<test::RunningServer>> servers;
    LoadOptions options;
    for (int i = 0; i < 3; ++i) {
      StreamOptions stream;
      counts.push_back(std::make_shared<ConnectionCount>());
      stream.events = counts.back();
      servers.push_back(std::make_unique<test::RunningServer>(stream));
      ASSERT_NE(servers.back()->Port(), 0);
      options.ports.push_back(servers.back()->Port());
    }
    options.clients = c.clients;
    options.connectionsInSequence = c.sequence;
    options.seconds = kBoundSeconds;
    LoadRun run(options);
    const LoadResults results = run.Run();

    EXPECT_FALSE(results.Failed()) << results.firstError;
    EXPECT_EQ(results.connectionsOpened, c.clients * c.sequence);
    EXPECT_EQ(results.framesPerClient,
              std::vector<std::int64_t>(static_cast<std::size_t>(c.clients), c.sequence));
    // Each connection was started before its first frame was sent, so every count is complete.
    std::vector<int> started;
    started.reserve(counts.size());
    for (const auto& count : counts) started.push_back(count->Started());
    EXPECT_EQ(started, c.connectionsPerServer);
  }
}

// The clock read on every 4th frame of a flat-out client moves forward, and never by more than
// the run lasted.
TEST(LoadRunTest, ReadsHowFarTheClockMovesPerFrame) {
  const test::RunningServer server;
  ASSERT_NE(server.Port(), 0);
  LoadOptions options;
  options.ports = {server.Port()};
  options.clients = 2;
  options.seconds = 1.0;
  options.clockStepEvery = 4;
  LoadRun run(options);
  const LoadResults results = run.Run();

  EXPECT_FALSE(results.Failed()) << results.firstError;
  EXPECT_EQ(results.unreadableClocks, 0);
  EXPECT_TRUE(results.frameAgesMs.empty());
  const std::int64_t frames = results.framesPerClient[0] + results.framesPerClient[1];
  ASSERT_GE(frames, 10);
  // Every 4th frame, from the first, of each client.
  EXPECT_EQ(results.clocksRead,
            (results.framesPerClient[0] + 3) / 4 + (results.framesPerClient[1] + 3) / 4);
  EXPECT_GT(results.clockStepFrames, 0);
  EXPECT_LE(results.clockStepFrames, frames);
  EXPECT_GT(results.clockStepMs, 0);
  EXPECT_LE(results.clockStepMs, 2 * static_cast<std::int64_t>(results.elapsedSeconds * 1000) + 2);
}

// A peer that reads the request of its first connection, sends `bytes` and closes it.
class OneShotPeer {
 public:
  explicit OneShotPeer(std::string bytes)
      : thread_([this, bytes = std::move(bytes)] {
          const SysResult<FileDescriptor> accepted = Accept(listener_.Socket());
          if (!accepted.ok()) return;
          // Closing with the request unread would reset the connection, and the client could
          // lose what was sent before the reset.
          timeval timeout{};
          timeout.tv_sec = test::kIoTimeout.count();
          ::setsockopt(accepted.value.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
          std::string request;
          char chunk[512];
          while (request.find("\r\n\r\n") == std::string::npos && request.size() < 4096) {
            const ssize_t got = ::recv(accepted.value.Get(), chunk, sizeof chunk, 0);
            if (got <= 0) return;
            request.append(chunk, static_cast<std::size_t>(got));
          }
          std::string_view rest = bytes;
          while (!rest.empty()) {
            const SysResult<std::size_t> sent = Send(accepted.value, rest.data(), rest.size());
            if (!sent.ok()) return;
            rest.remove_prefix(sent.value);
          }
        }) {}
  ~OneShotPeer() {
    // A client that never came is stood in for, so that the accept returns.
    if (thread_.joinable()) {
      const test::LoopbackClient standIn(listener_.Port());
      thread_.join();
    }
  }
  OneShotPeer(const OneShotPeer&) = delete;
  OneShotPeer& operator=(const OneShotPeer&) = delete;

  [[nodiscard]] std::uint16_t Port() const { return listener_.Port(); }
  void Finish() { thread_.join(); }

 private:
  test::TestListener listener_;
  std::thread thread_;
};

TEST(LoadRunTest, CountsMalformedPartsAndConnectionsThatEnd) {
  std::string jpeg(200, 'j');
  jpeg[0] = '\xFF';
  jpeg[1] = '\xD8';
  jpeg[198] = '\xFF';
  jpeg[199] = '\xD9';
  std::string notJpeg(200, 'n');
  const std::string goodPart = PartHead(PartPrefix::None, jpeg.size()) + jpeg;
  const std::string secondPart = PartHead(PartPrefix::CrLf, notJpeg.size()) + notJpeg;

  struct Case {
    const char* what;
    std::string bytes;
    std::int64_t frames;
    std::int64_t malformed;
    std::int64_t failures;
  };
  const Case cases[] = {
      {"a good part, then the end", std::string(ResponseHead()) + goodPart, 1, 0, 1},
      {"a body that is no JPEG", std::string(ResponseHead()) + goodPart + secondPart, 1, 1, 1},
      {"a response that is no stream", "HTTP/1.1 404 Not Found\r\n\r\n", 0, 1, 0},
  };
  for (const Case& c : cases) {
    OneShotPeer peer(c.bytes);
    ASSERT_NE(peer.Port(), 0);
    LoadOptions options;
    options.ports = {peer.Port()};
    options.clients = 1;
    options.seconds = kBoundSeconds;
    LoadRun run(options);
    const LoadResults results = run.Run();
    peer.Finish();
    EXPECT_EQ(results.framesPerClient, std::vector<std::int64_t>{c.frames}) << c.what;
    EXPECT_EQ(results.malformedParts, c.malformed) << c.what;
    EXPECT_EQ(results.connectionFailures, c.failures) << c.what;
    EXPECT_TRUE(results.Failed()) << c.what;
    EXPECT_FALSE(results.firstError.empty()) << c.what;
    EXPECT_LT(results.elapsedSeconds, kBoundSeconds) << c.what;
  }
}

}  // namespace
}  // namespace zv::load
