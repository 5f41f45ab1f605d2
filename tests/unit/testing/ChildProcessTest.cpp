// The one way the tests start programs: to their end with what they print collected, or beside
// the test with their output read line by line, their input closed, and signals to end them.
#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/FileDescriptor.h"

namespace zv::test {
namespace {

// Longest wait for anything expected to happen; it is below the 30 seconds of the sleeping
// programs, so sleeping to the end cannot pass for being stopped.
constexpr std::chrono::seconds kTimeout{20};

TEST(ChildProcess, RunsAProgramToItsEndAndCollectsWhatItPrinted) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::chrono::seconds timeout;
    ProcessResult expected;
  };
  // Fields left out keep the defaults of ProcessResult, so the last two cases also pin the exit
  // code and output reported when no normal exit took place. The 1000000 bytes exceed the 65536 a
  // Linux pipe holds by default: a runner that waited for the exit before reading would leave head
  // blocked in its write until the timeout.
  const Case cases[] = {
      {"a shell that prints and fails",
       {"sh", "-c", "echo out; echo err >&2; exit 3"},
       kTimeout,
       {.started = true, .exitCode = 3, .out = "out\n", .err = "err\n"}},
      {"more than a pipe holds, unread while it runs",
       {"sh", "-c", "head -c 1000000 /dev/zero"},
       kTimeout,
       {.started = true, .exitCode = 0, .out = std::string(1000000, '\0')}},
      {"a program that is not there", {"zv-no-such-program"}, kTimeout, {}},
      {"a program that outlasts its time",
       {"sleep", "30"},
       std::chrono::seconds(1),
       {.started = true, .timedOut = true}},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunProcess(c.argv, c.timeout);
    EXPECT_EQ(result.started, c.expected.started) << c.what;
    EXPECT_EQ(result.timedOut, c.expected.timedOut) << c.what;
    EXPECT_EQ(result.exitCode, c.expected.exitCode) << c.what;
    EXPECT_EQ(result.out, c.expected.out) << c.what;
    EXPECT_EQ(result.err, c.expected.err) << c.what;
  }
}

TEST(ChildProcess, GetsExactlyTheEnvironmentAndStreamsItIsGiven) {
  // Not close-on-exec: were the test's descriptors handed on, the program would have it.
  const FileDescriptor held(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(held.Valid());
  // Prints three lines. ${HOME-none} gives none only when HOME is unset, not when it is empty, so
  // an inherited HOME shows. The last line looks up the number of held among the program's own
  // descriptors.
  const std::string script =
      "echo \"$ZV_GIVEN\"; echo \"${HOME-none}\"; if test -e /proc/self/fd/" +
      std::to_string(held.Get()) + "; then echo held; else echo closed; fi";
  ChildProcess child(
      {.argv = {"sh", "-c", script}, .environment = std::vector<std::string>{"ZV_GIVEN=given"}});
  ASSERT_TRUE(child.Started());
  for (const char* expected : {"given", "none", "closed"}) {
    EXPECT_EQ(child.ReadLine(kTimeout), expected);
  }
  EXPECT_EQ(child.ReadLine(kTimeout), std::nullopt) << "the output goes on";
  const std::optional<int> status = child.WaitForExit(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(ExitCode(*status), 0);
}

TEST(ChildProcess, EndsWithItsInputOrASignal) {
  ChildProcess cat({.argv = {"cat"}, .input = ChildProcess::Stream::Pipe});
  ASSERT_TRUE(cat.Started());
  // cat blocks reading its open pipe, so it cannot have ended yet; closing the pipe gives it end
  // of file and it exits with 0.
  EXPECT_TRUE(cat.Running());
  cat.CloseInput();
  const std::optional<int> status = cat.WaitForExit(kTimeout);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(ExitCode(*status), 0);
  EXPECT_FALSE(cat.Running());

  ChildProcess sleeper({.argv = {"sleep", "30"}});
  ASSERT_TRUE(sleeper.Started());
  // No status within 50 ms means still running, which leaves Stop a live process to signal.
  EXPECT_EQ(sleeper.WaitForExit(std::chrono::milliseconds(50)), std::nullopt);
  const std::optional<int> stopped = sleeper.Stop(SIGTERM, kTimeout);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(WIFSIGNALED(*stopped) && WTERMSIG(*stopped) == SIGTERM) << *stopped;
  // Death by a signal carries no exit code; ExitCode gives -1 for it.
  EXPECT_EQ(ExitCode(*stopped), -1);
}

}  // namespace
}  // namespace zv::test
