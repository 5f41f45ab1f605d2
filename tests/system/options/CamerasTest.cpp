// Several cameras in one program: each its own listener and stream, the ports that cannot be
// taken told once with the cameras named, and every camera ended with the program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kRunTimeout{30};

// The ports of the URLs an address line lists, in order.
std::vector<std::uint16_t> PortsOfAddressLine(const std::string& line) {
  std::vector<std::uint16_t> ports;
  const std::string prefix = "http://127.0.0.1:";
  for (std::size_t at = line.find(prefix); at != std::string::npos;
       at = line.find(prefix, at + 1)) {
    ports.push_back(static_cast<std::uint16_t>(std::stoul(line.substr(at + prefix.size()))));
  }
  return ports;
}

// The program with `options`, its address line read.
struct Cameras {
  explicit Cameras(const std::vector<std::string>& options) {
    std::vector<std::string> argv{ZV_PROGRAM, "--headless"};
    argv.insert(argv.end(), options.begin(), options.end());
    process = std::make_unique<ChildProcess>(
        ChildProcess::Setup{.argv = argv,
                            .environment = ChildEnvironment().Entries(),
                            .errors = ChildProcess::Stream::Collect});
    if (!process->Started()) return;
    line = process->ReadLine(kStartTimeout).value_or("");
    ports = PortsOfAddressLine(line);
  }
  std::unique_ptr<ChildProcess> process;
  std::string line;
  std::vector<std::uint16_t> ports;
};

// The frame number a part's head gives under --timestamps.
std::optional<long> FrameOf(const StreamPart& part) {
  const std::string key = "X-Frame: ";
  const std::size_t at = part.head.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::stol(part.head.substr(at + key.size()));
}

TEST(Cameras, EachListensOnItsPortAndServesAStreamOfItsOwn) {
  Cameras cameras({"--port", "0", "--cameras", "3", "--timestamps"});
  ASSERT_EQ(cameras.ports.size(), 3u) << cameras.line;
  EXPECT_TRUE(cameras.line.starts_with("Zembroview IP sur les ports " +
                                       std::to_string(cameras.ports.front()) + " à " +
                                       std::to_string(cameras.ports.back()) + ": "))
      << cameras.line;
  // The first camera streams for a while; the others, joined after, still start from 1 and go
  // on at their own pace.
  // --timestamps reads each request before it answers.
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  LoopbackClient first(cameras.ports[0]);
  ASSERT_TRUE(first.SendAll(request));
  std::string head;
  ASSERT_TRUE(ReadResponseHead(first, head));
  StreamPart part;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(ReadPart(first, part));
  EXPECT_EQ(FrameOf(part), std::optional<long>(20));
  for (std::size_t k = 1; k < cameras.ports.size(); ++k) {
    SCOPED_TRACE(k + 1);
    LoopbackClient client(cameras.ports[k]);
    ASSERT_TRUE(client.SendAll(request));
    ASSERT_TRUE(ReadResponseHead(client, head));
    ASSERT_TRUE(ReadPart(client, part));
    EXPECT_EQ(FrameOf(part), std::optional<long>(1));
    ASSERT_TRUE(ReadPart(client, part));
    EXPECT_EQ(FrameOf(part), std::optional<long>(2));
  }
  ASSERT_TRUE(ReadPart(first, part));
  EXPECT_EQ(FrameOf(part), std::optional<long>(21));
}

// Without a display, a port that cannot be taken ends the program with one line that names
// the camera and its port, and none of the cameras serves.
TEST(Cameras, APortInUseIsToldInOneLineThatNamesTheCamera) {
  const std::optional<TestListener> taken = ListenerBetweenFreePorts();
  ASSERT_TRUE(taken.has_value()) << "no port with free neighbours";
  const ProcessResult run = RunProcess(
      {ZV_PROGRAM, "--headless", "--cameras", "3", "--port", std::to_string(taken->Port() - 1)},
      kRunTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "") << "an address line although a camera could not listen";
  const std::string expected =
      "zembroview: cannot serve on address 0.0.0.0: bind error: camera 2 (port " +
      std::to_string(taken->Port()) + "): ";
  EXPECT_TRUE(run.err.starts_with(expected)) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
}

// SIGTERM ends the program, and with it every camera's connections.
TEST(Cameras, EndingTheProgramClosesEveryCamerasConnections) {
  Cameras cameras({"--port", "0", "--cameras", "4"});
  ASSERT_EQ(cameras.ports.size(), 4u) << cameras.line;
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  for (const std::uint16_t port : cameras.ports) {
    clients.push_back(std::make_unique<LoopbackClient>(port));
    std::string head;
    ASSERT_TRUE(ReadResponseHead(*clients.back(), head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(*clients.back(), part));
  }
  ASSERT_EQ(::kill(cameras.process->Pid(), SIGTERM), 0);
  const std::optional<int> status = cameras.process->WaitForExit(kStartTimeout);
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  for (const auto& client : clients) EXPECT_TRUE(client->ReadUntilClosed());
}

// With several cameras, each connection's log line names its camera and the camera's port.
TEST(Cameras, LogLinesNameTheCamera) {
  Cameras cameras({"--port", "0", "--cameras", "2", "--log", "text"});
  ASSERT_EQ(cameras.ports.size(), 2u) << cameras.line;
  {
    LoopbackClient client(cameras.ports[1]);
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
  }
  // Its line is written once the worker has seen the connection end, at its next send at the
  // latest; the program's end waits for nothing, so the test waits for the line.
  const std::string tag = " event=connection camera=2 camera_port=" +
                          std::to_string(cameras.ports[1]) + " peer=\"127.0.0.1\"";
  EXPECT_TRUE(WaitUntil(
      [&] { return cameras.process->CollectedErrors().find(tag) != std::string::npos; },
      kStartTimeout))
      << cameras.process->CollectedErrors();
  EXPECT_EQ(cameras.process->CollectedErrors().find("camera=1"), std::string::npos);
}

}  // namespace
}  // namespace zv::test
