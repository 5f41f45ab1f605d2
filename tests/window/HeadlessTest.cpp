// The program without a display: the stream alone, and its address on standard output.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include <sys/socket.h>

#include "platform/Socket.h"
#include "server/WireFormat.h"
#include "tests/support/Loopback.h"
#include "tests/support/Process.h"
#include "tests/support/TestListener.h"
#include "tests/window/AddressLine.h"
#include "tests/window/BackgroundProcess.h"
#include "tests/window/ChildEnvironment.h"
#include "tests/window/Deadlines.h"

namespace zv::test {
namespace {

TEST(Headless, WithoutADisplayTheProgramServesTheStreamAndPrintsItsAddress) {
  ChildEnvironment environment;
  environment.Unset("DISPLAY");
  environment.Unset("WAYLAND_DISPLAY");
  // Port 0: the system chooses, and the address line tells.
  BackgroundProcess app({ZV_WINDOW_TEST_APP, "0"}, environment.Entries());
  ASSERT_TRUE(app.Started());

  const std::optional<std::string> line = app.ReadLine(kStartTimeout);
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
  EXPECT_TRUE(app.Running());
}

// Without a window to keep open, a program that can never serve says why and ends, rather than
// running on with nothing to do.
TEST(Headless, WithoutADisplayAPortAlreadyTakenIsReportedAndEndsTheProgram) {
  const TestListener taken;
  ASSERT_TRUE(taken.Listening());
  const std::uint16_t port = taken.Port();

  const ProcessResult run = RunProcess(
      {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", ZV_WINDOW_TEST_APP, std::to_string(port)},
      kStartTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "bind error\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zv::test
