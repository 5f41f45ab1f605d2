// What the RTSP server tells of its sessions and how it counts them, as a plain client drives
// them: a session's start, frames and end with its transport, a TEARDOWN or a vanished viewer as
// its end, and a place among the camera's connections from its first SETUP to its end, refused
// 503 when the camera's limits are reached.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/IpAddress.h"
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspServer.h"
#include "server/ConnectionCounter.h"
#include "tests/support/Loopback.h"
#include "tests/system/rtsp/RtspExchange.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kEventTimeout{20};

class RecordingEvents final : public ServerEvents {
 public:
  void SessionStarted(const Endpoint& peer, Transport transport) override {
    const std::lock_guard lock(mutex_);
    started_.push_back({peer.address.ToString(), transport});
  }
  void SessionSent(Transport, std::int64_t frames, std::int64_t bytes) override {
    const std::lock_guard lock(mutex_);
    sentFrames_ += frames;
    sentBytes_ += bytes;
  }
  void ConnectionEnded(const ConnectionSummary& summary) override {
    const std::lock_guard lock(mutex_);
    ended_.push_back(summary);
  }
  void ConnectionRefused(const Endpoint&, Refusal reason) override {
    const std::lock_guard lock(mutex_);
    refused_.push_back(reason);
  }

  struct Start {
    std::string peer;
    Transport transport;
  };
  std::vector<Start> Started() {
    const std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<ConnectionSummary> Ended() {
    const std::lock_guard lock(mutex_);
    return ended_;
  }
  std::vector<Refusal> Refused() {
    const std::lock_guard lock(mutex_);
    return refused_;
  }
  std::int64_t SentFrames() {
    const std::lock_guard lock(mutex_);
    return sentFrames_;
  }
  std::int64_t SentBytes() {
    const std::lock_guard lock(mutex_);
    return sentBytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<Start> started_;
  std::vector<ConnectionSummary> ended_;
  std::vector<Refusal> refused_;
  std::int64_t sentFrames_ = 0;
  std::int64_t sentBytes_ = 0;
};

class RtspSessionEvents : public ::testing::Test {
 protected:
  void Listen(ClientLimits limits, std::chrono::seconds sessionTimeout = kRtspSessionTimeout) {
    RtspOptions options;
    options.events = events_;
    options.connections = connections_ = ConnectionCounter::Make(limits);
    options.sessionTimeout = sessionTimeout;
    Result<std::unique_ptr<RtspServer>> listening =
        RtspServer::Listen(loop_, *IpAddress::Parse("127.0.0.1"), 0, options);
    ASSERT_TRUE(listening.ok()) << listening.problem();
    server_ = std::move(listening.value());
  }

  // DESCRIBE and SETUP of the card's stream with `transport`: the session, or "" with the
  // SETUP's status in `status`.
  static std::string SetUp(RtspExchange& rtsp, const std::string& transport, int& status) {
    status = rtsp.Request("DESCRIBE", "/", "Accept: application/sdp\r\n").status;
    if (status != 200) return {};
    const RtspResponse setup =
        rtsp.Request("SETUP", "/stream=0", "Transport: " + transport + "\r\n");
    status = setup.status;
    const std::string field = FieldOf(setup.head, "Session");
    return field.substr(0, field.find(';'));
  }

  std::shared_ptr<RecordingEvents> events_ = std::make_shared<RecordingEvents>();
  std::shared_ptr<ConnectionCounter> connections_;
  GMainLoopThread loop_;
  std::unique_ptr<RtspServer> server_;
};

constexpr const char* kTcp = "RTP/AVP/TCP;unicast;interleaved=0-1";

// A session over TCP is told when its first frame goes, counted as it sends, and told at its
// TEARDOWN with its transport, frames and bytes; it holds a place among the camera's connections
// until then, so that a second session over the limit is refused 503 and told, and is served
// once the first has ended.
TEST_F(RtspSessionEvents, ASessionIsToldAndHoldsItsPlaceUntilItsEnd) {
  ASSERT_NO_FATAL_FAILURE(Listen(ClientLimits{.total = 1, .perNetwork = std::nullopt}));
  RtspExchange first(server_->Port());
  ASSERT_TRUE(first.Connected());
  int status = 0;
  const std::string session = SetUp(first, kTcp, status);
  ASSERT_EQ(status, 200);
  ASSERT_EQ(first.Request("PLAY", "/", "Session: " + session + "\r\n").status, 200);
  ASSERT_TRUE(WaitUntil([&] { return !events_->Started().empty(); }, kEventTimeout));
  EXPECT_EQ(events_->Started().front().peer, "127.0.0.1");
  EXPECT_EQ(events_->Started().front().transport, Transport::RtspTcp);
  EXPECT_EQ(connections_->Open(), 1U);

  RtspExchange second(server_->Port());
  ASSERT_TRUE(second.Connected());
  (void)SetUp(second, kTcp, status);
  EXPECT_EQ(status, 503);
  EXPECT_EQ(events_->Refused(), std::vector<Refusal>{Refusal::MaxClients});

  // Frames are counted about once a second while the session plays.
  EXPECT_TRUE(WaitUntil([&] { return events_->SentFrames() > 0; }, kEventTimeout));
  ASSERT_EQ(first.Request("TEARDOWN", "/", "Session: " + session + "\r\n").status, 200);
  ASSERT_TRUE(WaitUntil([&] { return !events_->Ended().empty(); }, kEventTimeout));
  const ConnectionSummary ended = events_->Ended().front();
  EXPECT_EQ(ended.transport, Transport::RtspTcp);
  EXPECT_EQ(ended.end, ConnectionEnd::Closed);
  EXPECT_EQ(ended.peer.address.ToString(), "127.0.0.1");
  EXPECT_GT(ended.frames, 0);
  EXPECT_GT(ended.bytes, ended.frames * 1000);
  // The summary and the counts told along the way agree.
  EXPECT_EQ(events_->SentFrames(), ended.frames);
  EXPECT_EQ(events_->SentBytes(), ended.bytes);
  EXPECT_TRUE(WaitUntil([&] { return connections_->Open() == 0; }, kEventTimeout));

  (void)SetUp(second, kTcp, status);
  EXPECT_EQ(status, 200);
}

// Sessions torn down give back their threads: after a first session has made the threads the
// library keeps for the process, sessions that come and go leave the count where it was.
TEST_F(RtspSessionEvents, SessionsTornDownGiveBackTheirThreads) {
  constexpr int kSessions = 4;
  ASSERT_NO_FATAL_FAILURE(Listen(ClientLimits{}));
  const auto playAndTearDown = [&](int number) {
    RtspExchange rtsp(server_->Port());
    ASSERT_TRUE(rtsp.Connected());
    int status = 0;
    const std::string session = SetUp(rtsp, kTcp, status);
    ASSERT_EQ(status, 200);
    const std::string field = "Session: " + session + "\r\n";
    ASSERT_EQ(rtsp.Request("PLAY", "/", field).status, 200);
    ASSERT_TRUE(WaitUntil([&] { return events_->SentFrames() > 0; }, kEventTimeout));
    ASSERT_EQ(rtsp.Request("TEARDOWN", "/", field).status, 200);
    ASSERT_TRUE(
        WaitUntil([&] { return events_->Ended().size() == static_cast<std::size_t>(number); },
                  kEventTimeout));
  };
  ASSERT_NO_FATAL_FAILURE(playAndTearDown(1));
  ASSERT_TRUE(WaitUntil([&] { return server_->SessionCount() == 0; }, kEventTimeout));
  const std::size_t before = CountThreads();
  for (int i = 2; i <= kSessions + 1; ++i) ASSERT_NO_FATAL_FAILURE(playAndTearDown(i));
  std::size_t after = 0;
  EXPECT_TRUE(WaitUntil([&] { return (after = CountThreads()) <= before; }, kEventTimeout))
      << before << " threads before, " << after << " after";
}

// A viewer over UDP that falls silent is freed by the session's time-out, and its end is told as
// a vanished peer's; its place is given back.
TEST_F(RtspSessionEvents, AVanishedUdpViewersSessionEndsAsVanished) {
  ASSERT_NO_FATAL_FAILURE(Listen(ClientLimits{}, std::chrono::seconds(1)));
  RtspExchange rtsp(server_->Port());
  ASSERT_TRUE(rtsp.Connected());
  int status = 0;
  // Ports nothing listens on: the datagrams sent there are lost, as to a vanished machine.
  const std::string session = SetUp(rtsp, "RTP/AVP;unicast;client_port=9-10", status);
  ASSERT_EQ(status, 200);
  ASSERT_EQ(rtsp.Request("PLAY", "/", "Session: " + session + "\r\n").status, 200);
  ASSERT_TRUE(WaitUntil([&] { return !events_->Ended().empty(); }, kEventTimeout));
  const ConnectionSummary ended = events_->Ended().front();
  EXPECT_EQ(ended.transport, Transport::RtspUdp);
  EXPECT_EQ(ended.end, ConnectionEnd::Vanished);
  EXPECT_GT(ended.frames, 0);
  ASSERT_EQ(events_->Started().size(), 1U);
  EXPECT_EQ(events_->Started().front().transport, Transport::RtspUdp);
  EXPECT_TRUE(WaitUntil([&] { return connections_->Open() == 0; }, kEventTimeout));
}

}  // namespace
}  // namespace zv::test
