// The faults that end or pause a connection, read through the program's own socket calls, so
// that the same test runs on both systems (under Wine for Windows): FIN and RST told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fault/FaultPlan.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "server/THTTPServer.h"
#include "ui/ConsoleUi.h"

namespace zv::test {
namespace {

const IpAddress kLoopback = *IpAddress::Parse("127.0.0.1");

StreamOptions WithFaults(const std::vector<std::string>& texts) {
  auto plan = std::make_shared<FaultPlan>();
  for (const std::string& text : texts) {
    const Result<FaultSpec> spec = ParseFault(text);
    EXPECT_TRUE(spec.ok()) << spec.problem();
    if (spec.ok()) plan->faults.push_back(spec.value());
  }
  StreamOptions options;
  options.faults = std::move(plan);
  return options;
}

StreamOptions WithFault(const std::string& text) { return WithFaults({text}); }

// A listener on an ephemeral port of the loopback whose connections commit the faults of its
// options, stopped when it goes.
class FaultyCamera {
 public:
  explicit FaultyCamera(const StreamOptions& options) : server_(ui_, kLoopback, 0, options) {
    server_.Start();
    port_ = server_.WaitUntilListening();
  }
  ~FaultyCamera() { server_.Stop(); }
  FaultyCamera(const FaultyCamera&) = delete;
  FaultyCamera& operator=(const FaultyCamera&) = delete;

  // The port it listens on; nothing if it could not listen.
  [[nodiscard]] std::optional<std::uint16_t> Port() const { return port_; }

 private:
  ConsoleUi ui_;
  THTTPServer server_;
  std::optional<std::uint16_t> port_;
};

// A blocking client of the loopback that reads the stream's bytes as they come.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    SysResult<FileDescriptor> created = CreateTcpSocket();
    if (created.ok() && Connect(created.value, kLoopback, port).ok()) {
      socket_ = std::move(created.value);
    }
  }

  [[nodiscard]] bool Connected() const { return socket_.Valid(); }

  // Reads up to and including the first empty line; empty if the stream ended first. The CR LF
  // that ends a part's body comes with the next part's head, which may come much later.
  std::string ReadHead() {
    for (;;) {
      if (const std::size_t end = buffer_.find("\r\n\r\n", 2); end != std::string::npos) {
        std::string head = buffer_.substr(0, end + 4);
        buffer_.erase(0, end + 4);
        return head;
      }
      if (!Fill()) return {};
    }
  }

  // Asks for the stream (so that it may be read under --timestamps) and reads the response
  // head; empty if the request could not go or the stream ended first.
  std::string AskForStream() {
    if (!SendAll("GET / HTTP/1.1\r\nHost: camera\r\n\r\n")) return {};
    return ReadHead();
  }

  bool SendAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const SysResult<std::size_t> sent = Send(socket_, bytes.data(), bytes.size());
      if (!sent.ok() || sent.value == 0) return false;
      bytes.remove_prefix(sent.value);
    }
    return true;
  }

  // Reads one part, its head (into `head` when given) and its Content-Length bytes; false if
  // the stream ended first.
  bool ReadPart(std::string* partHead = nullptr) {
    const std::string head = ReadHead();
    if (partHead != nullptr) *partHead = head;
    const std::size_t at = head.find("Content-Length: ");
    if (at == std::string::npos) return false;
    const std::size_t length = std::stoul(head.substr(at + 16));
    while (buffer_.size() < length) {
      if (!Fill()) return false;
    }
    buffer_.erase(0, length);
    return true;
  }

  // Reads parts until the stream ends or `limit` have come; returns how many came.
  int ReadParts(int limit) {
    int parts = 0;
    while (parts < limit && ReadPart()) ++parts;
    return parts;
  }

  // The error of the receive that found the stream's end: 0 for an orderly close (FIN),
  // ECONNRESET for a reset.
  [[nodiscard]] int EndError() const { return endError_; }

  // How the stream ends once what is buffered is read: 0 for an orderly close (FIN), the error
  // of the receive otherwise (ECONNRESET for a reset); nothing if bytes still come.
  std::optional<int> Ending() {
    if (!buffer_.empty()) return std::nullopt;
    char byte = 0;
    const SysResult<std::size_t> received = Receive(socket_, &byte, 1);
    if (received.ok() && received.value > 0) return std::nullopt;
    return received.error;
  }

 private:
  bool Fill() {
    char chunk[16384];
    const SysResult<std::size_t> received = Receive(socket_, chunk, sizeof chunk);
    if (!received.ok() || received.value == 0) {
      endError_ = received.error;
      return false;
    }
    buffer_.append(chunk, received.value);
    return true;
  }

  FileDescriptor socket_;
  std::string buffer_;
  int endError_ = -1;
};

TEST(FaultEnd, DropAndResetEndTheStreamAfterTheirPartWithAFinOrAReset) {
  struct Case {
    std::string fault;
    int parts;
    int error;
  };
  const std::vector<Case> cases = {
      {"drop:after=2", 2, 0},
      {"drop:after=0", 0, 0},
      {"reset:after=2", 2, ECONNRESET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const FaultyCamera camera(WithFault(c.fault));
    const std::optional<std::uint16_t> port = camera.Port();
    ASSERT_TRUE(port.has_value());
    RawClient client(*port);
    ASSERT_TRUE(client.Connected());
    ASSERT_NE(client.ReadHead().find("multipart/x-mixed-replace"), std::string::npos);
    for (int i = 1; i <= c.parts; ++i) ASSERT_TRUE(client.ReadPart()) << "part " << i;
    const std::optional<int> ending = client.Ending();
#if defined(_WIN32)
    // Wine (8.0, where these tests run) sends a socket closed with a zero linger time an
    // orderly FIN where Windows sends a reset: there the stream must only end, here and now.
    if (c.error == ECONNRESET && ending == std::optional<int>(0)) continue;
#endif
    EXPECT_EQ(ending, std::optional<int>(c.error));
  }
}

// The microseconds of a part head's X-Timestamp: when its frame was drawn.
long long StampMicros(const std::string& head) {
  const std::size_t at = head.find("\r\nX-Timestamp: ");
  if (at == std::string::npos) return 0;
  const std::size_t start = at + 15;
  const std::size_t dot = head.find('.', start);
  return std::stoll(head.substr(start, dot - start)) * 1'000'000 + std::stoll(head.substr(dot + 1));
}

TEST(FaultEnd, AStallIsSilentForItsTimeThenTheStreamGoesOn) {
  StreamOptions options = WithFault("stall:after=1,for=400ms");
  options.http.stamps = PartStamps::On;
  const FaultyCamera camera(options);
  const std::optional<std::uint16_t> port = camera.Port();
  ASSERT_TRUE(port.has_value());
  RawClient client(*port);
  ASSERT_TRUE(client.Connected());
  ASSERT_FALSE(client.AskForStream().empty());
  std::string first;
  std::string second;
  ASSERT_TRUE(client.ReadPart(&first));
  ASSERT_TRUE(client.ReadPart(&second));
  // The second frame was drawn after the stall, which began once the first had been sent: its
  // stamp, not the moment it is read (a reader late for the first would see a shorter gap), is
  // at least the stall's time later, less the clocks' granularity (Windows counts in ticks).
  EXPECT_GE(StampMicros(second) - StampMicros(first), 380'000);
  EXPECT_TRUE(client.ReadPart());
}

TEST(FaultEnd, ARebootResetsEveryConnectionClosesThePortAndListensAgainOnIt) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  // Paced, so that what was sent before the reboot is read at once and the end is seen when
  // it comes.
  StreamOptions options = WithFault("reboot:every=1s,for=500ms");
  options.framesPerSecond = 25;
  const auto before = steady_clock::now();
  const FaultyCamera camera(options);
  const std::optional<std::uint16_t> port = camera.Port();
  ASSERT_TRUE(port.has_value());
  RawClient first(*port);
  RawClient second(*port);
  ASSERT_TRUE(first.Connected());
  ASSERT_TRUE(second.Connected());
  ASSERT_FALSE(first.ReadHead().empty());
  ASSERT_FALSE(second.ReadHead().empty());

  // About 25 parts each, then both end together, a second after the listener started.
  constexpr int kMoreThanASecond = 100;
  EXPECT_GT(first.ReadParts(kMoreThanASecond), 0);
  const auto ended = steady_clock::now();
  EXPECT_GT(second.ReadParts(kMoreThanASecond), 0);
  EXPECT_GE(ended - before, milliseconds(990));
  for (const RawClient* client : {&first, &second}) {
#if defined(_WIN32)
    // Wine sends a FIN for a zero-linger close where Windows sends a reset: see above.
    if (client->EndError() == 0) continue;
#endif
    EXPECT_EQ(client->EndError(), ECONNRESET);
  }
  // Down: the port refuses connections.
  EXPECT_FALSE(RawClient(*port).Connected());

  // Up again on the same port after its time down, with a stream from the start. Each try is
  // a connection refused at once while the port is closed.
  std::optional<RawClient> again;
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (steady_clock::now() < deadline) {
    again.emplace(*port);
    if (again->Connected()) break;
    std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_TRUE(again && again->Connected());
  EXPECT_GE(steady_clock::now() - before, milliseconds(1490));
  EXPECT_NE(again->ReadHead().find("multipart/x-mixed-replace"), std::string::npos);
  EXPECT_TRUE(again->ReadPart());
}

// The faults that damage or repeat parts, read under --timestamps: every part keeps its framing
// (its Content-Length bytes, then the next boundary) and says what was done to it.
TEST(FaultEnd, DamagedAndRepeatedPartsKeepTheirFramingAndSayWhatWasDone) {
  StreamOptions options =
      WithFaults({"corrupt:p=0.3", "truncate:p=0.3", "freeze:after=3,for=200ms"});
  options.framesPerSecond = 25;
  options.http.stamps = PartStamps::On;
  const FaultyCamera camera(options);
  const std::optional<std::uint16_t> port = camera.Port();
  ASSERT_TRUE(port.has_value());
  RawClient client(*port);
  ASSERT_TRUE(client.Connected());
  ASSERT_NE(client.AskForStream().find("multipart/x-mixed-replace"), std::string::npos);
  std::vector<std::string> seen;
  for (int part = 1; part <= 40; ++part) {
    std::string head;
    ASSERT_TRUE(client.ReadPart(&head)) << "part " << part;
    const std::size_t at = head.find("\r\nX-Fault: ");
    if (at == std::string::npos) continue;
    const std::size_t start = at + 11;
    const std::string fault = head.substr(start, head.find("\r\n", start) - start);
    if (std::find(seen.begin(), seen.end(), fault) == seen.end()) seen.push_back(fault);
  }
  for (const char* fault : {"freeze", "corrupt", "truncate"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), fault), seen.end()) << fault;
  }
}

TEST(FaultEnd, ALateHeadComesAfterItsTime) {
  const FaultyCamera camera(WithFault("late-head:after=300ms"));
  const std::optional<std::uint16_t> port = camera.Port();
  ASSERT_TRUE(port.has_value());
  const auto connected = std::chrono::steady_clock::now();
  RawClient client(*port);
  ASSERT_TRUE(client.Connected());
  ASSERT_FALSE(client.ReadHead().empty());
  // Less the clocks' granularity, as above.
  EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(280));
  EXPECT_TRUE(client.ReadPart());
}

}  // namespace
}  // namespace zv::test
