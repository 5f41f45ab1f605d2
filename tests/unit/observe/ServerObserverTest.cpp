// The observer of one camera among several, on a real log and real metrics shared with the
// others: its lines name its camera and the port told by Listening, its counts go to its
// camera and to the totals; an observer without a camera writes the lines and counts of a
// program with one camera.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/IpAddress.h"
#include "observe/EventLog.h"
#include "observe/LineSink.h"
#include "observe/Metrics.h"
#include "observe/ServerObserver.h"

namespace zv {
namespace {

// Keeps every line written, for the test to read.
class CollectingSink : public LineSink {
 public:
  void Write(std::string_view line) override {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }

  // Each line without its time, which is the clock's: what follows "time=…Z " or
  // "{"time":"…Z",".
  std::vector<std::string> LinesAfterTime() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> rest;
    for (const std::string& line : lines_) {
      const std::size_t zone = line.find('Z');
      rest.push_back(zone == std::string::npos ? line : line.substr(zone + 1));
    }
    return rest;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

Endpoint Peer() { return Endpoint{*IpAddress::Parse("192.0.2.7"), 50123}; }

ConnectionSummary Summary() {
  ConnectionSummary summary;
  summary.peer = Peer();
  summary.requestLine = "GET / HTTP/1.1";
  summary.answer = ConnectionAnswer::Stream;
  summary.frames = 5;
  summary.bytes = 500;
  summary.end = ConnectionEnd::Closed;
  return summary;
}

// The events of one connection streamed, one failed login and one refusal.
void TellEvents(ServerObserver& observer) {
  const Endpoint peer = Peer();
  observer.ConnectionStarted(peer);
  observer.Sent(5, 500);
  observer.ConnectionEnded(Summary());
  observer.LoginFailed(peer, "bob");
  observer.ConnectionRefused(peer, Refusal::MaxClients);
}

struct FormatCase {
  LogFormat format;
  std::vector<std::string> lines;  // after the time
};

TEST(ServerObserver, CameraTwoTagsItsLinesWithThePortItListensOn) {
  const std::vector<FormatCase> cases = {
      {LogFormat::Text,
       {R"( event=connection camera=2 camera_port=8082 peer="192.0.2.7" port=50123 request="GET / HTTP/1.1" answer=stream frames=5 bytes=500 seconds=0.000 end=closed)"
        "\n",
        R"( event=login_failed camera=2 camera_port=8082 peer="192.0.2.7" port=50123 user="bob")"
        "\n",
        R"( event=refused camera=2 camera_port=8082 peer="192.0.2.7" port=50123 reason=max_clients suppressed=0)"
        "\n"}},
      {LogFormat::Json,
       {R"(","event":"connection","camera":2,"camera_port":8082,"peer":"192.0.2.7","port":50123,"request":"GET / HTTP/1.1","answer":"stream","status":null,"frames":5,"bytes":500,"seconds":0.000,"end":"closed"})"
        "\n",
        R"(","event":"login_failed","camera":2,"camera_port":8082,"peer":"192.0.2.7","port":50123,"user":"bob"})"
        "\n",
        R"(","event":"refused","camera":2,"camera_port":8082,"peer":"192.0.2.7","port":50123,"reason":"max_clients","suppressed":0})"
        "\n"}},
  };
  for (const FormatCase& c : cases) {
    const auto sink = std::make_shared<CollectingSink>();
    const auto log = std::make_shared<EventLog>(c.format, sink);
    const auto metrics = std::make_shared<Metrics>("1", std::function<std::size_t()>{}, 3);
    ServerObserver observer(log, metrics, 2);
    observer.Listening(8082);
    TellEvents(observer);
    EXPECT_EQ(sink->LinesAfterTime(), c.lines);

    const MetricsSnapshot values = metrics->Read();
    EXPECT_EQ(values.connectionsTotal, 1);
    EXPECT_EQ(values.framesSent, 5);
    ASSERT_EQ(values.cameras.size(), 1U);
    const CameraSnapshot& camera = values.cameras[0];
    EXPECT_EQ(camera.number, 2);
    EXPECT_EQ(camera.port, 8082);
    EXPECT_EQ(camera.connectionsOpen, 0);
    EXPECT_EQ(camera.connectionsTotal, 1);
    EXPECT_EQ(camera.framesSent, 5);
    EXPECT_EQ(camera.bytesSent, 500);
    EXPECT_EQ(camera.refusals[0], 1);
    EXPECT_EQ(camera.failedLogins, 1);
  }
}

TEST(ServerObserver, WithoutACameraLinesAndCountsAreTheProcesss) {
  const auto sink = std::make_shared<CollectingSink>();
  const auto metrics = std::make_shared<Metrics>("1");
  ServerObserver observer(std::make_shared<EventLog>(LogFormat::Text, sink), metrics);
  observer.Listening(8080);
  TellEvents(observer);
  const std::vector<std::string> expected = {
      R"( event=connection peer="192.0.2.7" port=50123 request="GET / HTTP/1.1" answer=stream frames=5 bytes=500 seconds=0.000 end=closed)"
      "\n",
      R"( event=login_failed peer="192.0.2.7" port=50123 user="bob")"
      "\n",
      R"( event=refused peer="192.0.2.7" port=50123 reason=max_clients suppressed=0)"
      "\n"};
  EXPECT_EQ(sink->LinesAfterTime(), expected);
  const MetricsSnapshot values = metrics->Read();
  EXPECT_EQ(values.connectionsTotal, 1);
  EXPECT_EQ(values.refusals[0], 1);
  EXPECT_TRUE(values.cameras.empty());
}

// Two cameras share the log; the first refusal of each is logged, whatever the other refused:
// a camera's line never counts, or hides, another camera's refusals.
TEST(ServerObserver, EachCamerasRefusalsAreLoggedOnTheirOwn) {
  const auto sink = std::make_shared<CollectingSink>();
  const auto log = std::make_shared<EventLog>(LogFormat::Text, sink);
  ServerObserver first(log, nullptr, 1);
  ServerObserver second(log, nullptr, 2);
  first.Listening(9001);
  second.Listening(9002);
  first.ConnectionRefused(Peer(), Refusal::MaxClients);
  second.ConnectionRefused(Peer(), Refusal::MaxClients);
  const std::vector<std::string> expected = {
      R"( event=refused camera=1 camera_port=9001 peer="192.0.2.7" port=50123 reason=max_clients suppressed=0)"
      "\n",
      R"( event=refused camera=2 camera_port=9002 peer="192.0.2.7" port=50123 reason=max_clients suppressed=0)"
      "\n"};
  EXPECT_EQ(sink->LinesAfterTime(), expected);
}

}  // namespace
}  // namespace zv
