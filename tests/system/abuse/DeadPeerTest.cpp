// A peer that vanishes without a word (no FIN, no RST: a pulled cable, a crashed NAT) must not
// hold its worker for ever, and a live peer that merely stops reading must keep its stream. The
// client sits in a network namespace of its own, joined to the server's by a veth pair; cutting
// its traffic with a packet filter makes it vanish for real. The peer limits are made short
// here (3 s of silence), so that the tests take seconds; the program's own are a minute.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/FileDescriptor.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "server/THTTPServer.h"
#include "tests/support/Loopback.h"
#include "tests/system/abuse/NetworkNamespaces.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;
using Side = NetworkNamespaces::Side;

// 1 s of quiet before the first keep-alive probe, then 2 probes 1 s apart: 3 s of silence.
constexpr PeerTimeouts kShortTimeouts{std::chrono::seconds(1), std::chrono::seconds(1), 2};
constexpr std::chrono::seconds kSilence = kShortTimeouts.Silence();
// What a worker may take beyond the silence to notice it: a check interval, and room for a
// loaded machine or a sanitizer build.
constexpr std::chrono::seconds kNoticeMargin{5};
// How long the tests wait for a worker that never ends, before they fail.
constexpr std::chrono::seconds kGiveUp{90};

// A stream client on the client side: connects to the server side and reads raw bytes.
class FarClient {
 public:
  FarClient(const NetworkNamespaces& wire, std::uint16_t port) {
    wire.RunInside(Side::Client, [&] {
      FileDescriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
      timeval timeout{};
      timeout.tv_sec = kIoTimeout.count();
      ::setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      ::inet_pton(AF_INET, NetworkNamespaces::kServerAddress, &address.sin_addr);
      if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
          0) {
        socket_ = std::move(socket);
      }
    });
  }

  [[nodiscard]] bool Connected() const { return socket_.Valid(); }

  // Reads until `count` more bytes have come; returns how many parts began in them. Nothing is
  // kept but the tail a boundary could straddle.
  std::optional<int> Read(std::size_t count) {
    int parts = 0;
    std::size_t got = 0;
    std::string window;
    char chunk[65536];
    while (got < count) {
      const ssize_t n = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
      window.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t at = window.find("--myboundary"); at != std::string::npos;
           at = window.find("--myboundary", at + 1)) {
        ++parts;
      }
      window.erase(0, window.size() > 16 ? window.size() - 16 : 0);
    }
    return parts;
  }

 private:
  FileDescriptor socket_;
};

// How the connections ended, as the server's events were told.
class EndRecorder : public ServerEvents {
 public:
  void ConnectionEnded(const ConnectionSummary& summary) override {
    const std::lock_guard lock(mutex_);
    ends_.push_back(summary.end);
  }
  std::vector<ConnectionEnd> Ends() {
    const std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  std::mutex mutex_;
  std::vector<ConnectionEnd> ends_;
};

class DeadPeerTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(std::nullopt); }

  // Starts the listener on the server side, its streams paced at `framesPerSecond` if given.
  void Start(std::optional<double> framesPerSecond) {
    wire_ = std::make_unique<NetworkNamespaces>();
    if (!wire_->Ready()) {
      GTEST_SKIP() << "cannot make network namespaces joined by a veth pair here (this needs "
                      "root, or CAP_NET_ADMIN and CAP_SYS_ADMIN, and iproute2): "
                   << wire_->Problem();
    }
    IgnoreSigPipe();
    StreamOptions options;
    options.peer = kShortTimeouts;
    options.framesPerSecond = framesPerSecond;
    options.events = events_;
    // The listener is started on the server side, so that it listens there.
    ASSERT_TRUE(wire_->RunInside(Side::Server, [&] {
      server_ = std::make_unique<THTTPServer>(
          ui_, *IpAddress::Parse(NetworkNamespaces::kServerAddress), 0, options);
      server_->Start();
    }));
    port_ = server_->WaitUntilListening().value_or(0);
    ASSERT_NE(port_, 0);
    threadsBefore_ = CountThreads();
    descriptorsBefore_ = CountOpenDescriptors();
  }

  void TearDown() override {
    if (server_) server_->Stop();
  }

  // Connects a client and has it read `bytes` of its stream, a few frames at least.
  std::unique_ptr<FarClient> StreamingClient(std::size_t bytes = 256 * 1024) {
    auto client = std::make_unique<FarClient>(*wire_, port_);
    EXPECT_TRUE(client->Connected());
    if (!client->Connected()) return nullptr;
    const std::optional<int> parts = client->Read(bytes);
    EXPECT_TRUE(parts.has_value() && *parts >= 2) << "no stream";
    EXPECT_EQ(CountThreads(), threadsBefore_ + 1) << "one worker for the client";
    return client;
  }

  // How long after `from` the client's worker ended, and closed its end of the connection;
  // nothing if it still ran after kGiveUp. The client's own end, in this process too, stays
  // open.
  std::optional<std::chrono::milliseconds> WorkerEndsAfter(Clock::time_point from) const {
    const bool ended = WaitUntil(
        [&] {
          return CountThreads() == threadsBefore_ &&
                 CountOpenDescriptors() == descriptorsBefore_ + 1;
        },
        kGiveUp);
    if (!ended) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
  }

  std::unique_ptr<NetworkNamespaces> wire_;
  std::shared_ptr<EndRecorder> events_ = std::make_shared<EndRecorder>();
  RecordingUi ui_;
  std::unique_ptr<THTTPServer> server_;
  std::uint16_t port_ = 0;
  std::size_t threadsBefore_ = 0;
  std::size_t descriptorsBefore_ = 0;
};

// Mid-stream, every packet to and from the client is dropped: the frames sent are never
// acknowledged, and the worker gives the connection up once the silence has lasted the limit.
TEST_F(DeadPeerTest, AClientThatVanishesMidStreamHasItsWorkerEndedAfterTheSilenceLimit) {
  const auto client = StreamingClient();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(wire_->CutTraffic(Side::Client));
  const Clock::time_point cut = Clock::now();

  const auto ended = WorkerEndsAfter(cut);
  ASSERT_TRUE(ended.has_value()) << "the worker still runs " << kGiveUp.count()
                                 << " s after its client vanished";
  std::printf("worker ended %.1f s after its client vanished (silence limit %lld s)\n",
              static_cast<double>(ended->count()) / 1000, static_cast<long long>(kSilence.count()));
  // Not before the peer has been silent for the limit: the last acknowledgement came just
  // before the cut.
  EXPECT_GE(*ended, kSilence - std::chrono::milliseconds(500));
  EXPECT_LE(*ended, kSilence + kNoticeMargin);
  EXPECT_TRUE(ui_.Messages().empty()) << "a vanished peer is no error to report";
  // The log and the metrics are told that the peer vanished, not that it closed or reset.
  EXPECT_EQ(events_->Ends(), std::vector<ConnectionEnd>{ConnectionEnd::Vanished});
}

// A live client that stops reading keeps its connection however long it waits, well past the
// silence limit: its window stays at zero, and it answers every window probe.
TEST_F(DeadPeerTest, ALiveClientThatStopsReadingKeepsItsStreamPastTheSilenceLimit) {
  const auto client = StreamingClient();
  ASSERT_NE(client, nullptr);

  // Not a synchronisation: the time passing is what is tested. Three times the limit, so that
  // the window probes have backed off to intervals longer than the limit itself.
  std::this_thread::sleep_for(3 * kSilence);
  EXPECT_EQ(CountThreads(), threadsBefore_ + 1) << "the worker of a live client ended";

  // The stream goes on where it stopped, frame after frame.
  const std::optional<int> parts = client->Read(2 * 1024 * 1024);
  ASSERT_TRUE(parts.has_value()) << "the stream ended";
  EXPECT_GE(*parts, 10);
}

// A client that stopped reading, and then vanished, is found by the window probes it no longer
// answers; the kernel spaces them out, so this takes longer than a busy stream, but it ends.
TEST_F(DeadPeerTest, AStalledClientThatThenVanishesHasItsWorkerEnded) {
  const auto client = StreamingClient();
  ASSERT_NE(client, nullptr);
  // Long enough for the buffers to fill and the window to close; not a synchronisation.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(CountThreads(), threadsBefore_ + 1);
  ASSERT_TRUE(wire_->CutTraffic(Side::Client));
  const Clock::time_point cut = Clock::now();

  const auto ended = WorkerEndsAfter(cut);
  ASSERT_TRUE(ended.has_value()) << "the worker still runs " << kGiveUp.count()
                                 << " s after its stalled client vanished";
  // The silence counts from the last probe it answered, which may be a while before the cut;
  // so there is no lower bound here.
  std::printf("worker ended %.1f s after its stalled client vanished\n",
              static_cast<double>(ended->count()) / 1000);
  EXPECT_EQ(events_->Ends(), std::vector<ConnectionEnd>{ConnectionEnd::Vanished});
}

// A paced stream sends little and waits between frames; a client that vanishes there is given
// up all the same, by the keep-alive while the connection is idle, or by the frames it no longer
// acknowledges.
class PacedDeadPeerTest : public DeadPeerTest {
 protected:
  void SetUp() override { Start(2.0); }
};

TEST_F(PacedDeadPeerTest, AClientThatVanishesFromAPacedStreamHasItsWorkerEnded) {
  const auto client = StreamingClient(64 * 1024);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(wire_->CutTraffic(Side::Client));
  const Clock::time_point cut = Clock::now();

  const auto ended = WorkerEndsAfter(cut);
  ASSERT_TRUE(ended.has_value()) << "the worker still runs " << kGiveUp.count()
                                 << " s after its client vanished";
  std::printf("worker of a paced stream ended %.1f s after its client vanished\n",
              static_cast<double>(ended->count()) / 1000);
  EXPECT_GE(*ended, kSilence - std::chrono::milliseconds(500));
  EXPECT_LE(*ended, kSilence + kNoticeMargin);
  EXPECT_EQ(events_->Ends(), std::vector<ConnectionEnd>{ConnectionEnd::Vanished});
}

}  // namespace
}  // namespace zv::test
