// The program without a display: the stream alone, its address on standard output, and on
// standard error what stops it from serving.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>

#include "http/WireFormat.h"
#include "net/Socket.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

// The program as a background process on a port the system chooses, with `display` as its
// DISPLAY (unset if empty), standard error merged into the standard output it reads.
std::unique_ptr<ChildProcess> StartProgram(const std::string& display,
                                           const std::vector<std::string>& options = {}) {
  ChildEnvironment environment;
  environment.Unset("WAYLAND_DISPLAY");
  if (display.empty()) {
    environment.Unset("DISPLAY");
  } else {
    environment.Set("DISPLAY", display);
  }
  std::vector<std::string> argv{"sh",     "-c", "exec \"$0\" \"$@\" 2>&1", ZV_WINDOW_TEST_APP,
                                "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  return std::make_unique<ChildProcess>(
      ChildProcess::Setup{.argv = argv, .environment = environment.Entries()});
}

TEST(Headless, WithoutADisplayTheProgramServesTheStreamAndPrintsItsAddress) {
  const auto app = StartProgram("");
  ASSERT_TRUE(app->Started());

  const std::optional<std::string> line = app->ReadLine(kStartTimeout);
  ASSERT_TRUE(line.has_value()) << "nothing on standard output";
  const std::optional<std::uint16_t> port = PortOfAddressLine(*line);
  ASSERT_TRUE(port.has_value()) << "not an address line: " << *line;
  EXPECT_NE(*port, 0);

  LoopbackClient client(*port);
  ASSERT_TRUE(client.Connected());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(client, head));
  EXPECT_EQ(head, ResponseHead());
  StreamPart part;
  ASSERT_TRUE(ReadPart(client, part));
  ASSERT_GE(part.jpeg.size(), 2u);
  EXPECT_EQ(part.jpeg[0], 0xFF);
  EXPECT_EQ(part.jpeg[1], 0xD8);
  EXPECT_TRUE(app->Running());
}

// Without a window to keep open, a program that can never serve says why and ends, rather than
// running on with nothing to do: the report first, as it is, then where, the system's reason
// and what to try.
TEST(Headless, WithoutADisplayAPortAlreadyTakenIsReportedAndEndsTheProgram) {
  const TestListener taken;
  ASSERT_TRUE(taken.Listening());
  const std::uint16_t port = taken.Port();

  const ProcessResult run = RunProcess({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        ZV_WINDOW_TEST_APP, "--port", std::to_string(port)},
                                       kStartTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(run.err.starts_with("bind error\n")) << run.err;
  const std::string why = run.err.substr(std::strlen("bind error\n"));
  ASSERT_TRUE(why.ends_with("\n")) << why;
  EXPECT_EQ(why.find('\n'), why.size() - 1) << "one line: " << why;
  EXPECT_TRUE(why.starts_with("ZvWindowTestApp: ")) << why;
  for (const std::string& part : {std::string("address 0.0.0.0"), "port " + std::to_string(port),
                                  std::string(std::strerror(EADDRINUSE)), std::string("--port")}) {
    EXPECT_NE(why.find(part), std::string::npos) << "no \"" << part << "\" in " << why;
  }
}

// A display that is named but cannot be opened is said so, and the stream is served all the
// same; with --headless the display is not even tried.
TEST(Headless, ADisplayThatCannotBeOpenedIsToldBeforeServingWithoutAWindow) {
  // No X server listens on a display numbered this high, and a path that does not exist
  // cannot be one.
  const std::string display = "unix:/nonexistent/zv-no-display:0";
  struct Case {
    std::vector<std::string> options;
    bool told;
  };
  for (const Case& each : {Case{{}, true}, Case{{"--headless"}, false}}) {
    SCOPED_TRACE(each.told ? "without --headless" : "with --headless");
    const auto app = StartProgram(display, each.options);
    ASSERT_TRUE(app->Started());
    std::optional<std::string> line = app->ReadLine(kStartTimeout);
    ASSERT_TRUE(line.has_value());
    if (each.told) {
      EXPECT_EQ(*line, "ZvWindowTestApp: cannot open the display (DISPLAY=" + display +
                           "); serving without a window");
      line = app->ReadLine(kStartTimeout);
      ASSERT_TRUE(line.has_value());
    }
    const std::optional<std::uint16_t> port = PortOfAddressLine(*line);
    ASSERT_TRUE(port.has_value()) << "not an address line: " << *line;
    LoopbackClient client(*port);
    std::string head;
    EXPECT_TRUE(ReadResponseHead(client, head));
  }
}

// SIGINT (a terminal's Ctrl+C) and SIGTERM (a service manager's stop) are the normal end.
TEST(Headless, TerminationSignalsEndTheProgramWithStatusZero) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    const auto app = StartProgram("");
    ASSERT_TRUE(app->Started());
    // Once it prints its address, it serves: the signal ends a running server.
    const std::optional<std::string> line = app->ReadLine(kStartTimeout);
    ASSERT_TRUE(line.has_value() && PortOfAddressLine(*line).has_value());
    const std::optional<int> status = app->Stop(signal, kEventTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

}  // namespace
}  // namespace zv::test
