// What the command line says of the system it runs on: the requests that stop the program, and
// whether a password file and RTSP can be used at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "auth/PasswordHash.h"
#include "ui/TerminationSignals.h"

namespace zv {
namespace {

TEST(CommandLineOnThisSystem, HelpEndsByNamingTheRequestsThatStopTheProgram) {
  const CommandLineResult help = ParseCommandLine("zembroview", {"--help"});
  ASSERT_FALSE(help.settings);
  const std::string ending =
      std::string(TerminationRequestsText()) + " end the\nprogram with status 0.\n";
  ASSERT_GE(help.out.size(), ending.size());
  EXPECT_EQ(help.out.substr(help.out.size() - ending.size()), ending) << help.out;
}

// Where hashes cannot be checked, the file is not even looked for: the reason is the system's,
// whatever the path. Elsewhere a missing file is refused for being missing.
TEST(CommandLineOnThisSystem, APasswordFileIsRefusedWithTheReasonThatApplies) {
  const std::string missing = "no-such-directory-of-zembroview/passwords";
  const CommandLineResult result = ParseCommandLine("zembroview", {"--auth-file", missing});
  EXPECT_FALSE(result.settings);
  EXPECT_EQ(result.exitStatus, kUsageExitStatus);
  const Status available = PasswordHashesAvailable();
  const std::string& unavailable = available.problem();
  if (available.ok()) {
    EXPECT_NE(result.err.find(missing), std::string::npos) << result.err;
  } else {
    EXPECT_EQ(result.err, "zembroview: option '--auth-file' cannot be used: " + unavailable +
                              "\nTry 'zembroview --help' for more information.\n");
  }
}

// The Windows build has no GStreamer: there --rtsp-port is refused with that reason, before
// anything listens. Elsewhere it is taken.
TEST(CommandLineOnThisSystem, TheRtspPortIsTakenWhereTheBuildHasAnRtspServer) {
  const CommandLineResult result = ParseCommandLine("zembroview", {"--rtsp-port", "8554"});
#ifdef _WIN32
  EXPECT_FALSE(result.settings);
  EXPECT_EQ(result.exitStatus, kUsageExitStatus);
  EXPECT_EQ(result.err,
            "zembroview: option '--rtsp-port' cannot be used: this build has no RTSP server "
            "(GStreamer is not part of the Windows build)\nTry 'zembroview --help' for more "
            "information.\n");
#else
  ASSERT_TRUE(result.settings) << result.err;
  EXPECT_EQ(result.settings->rtspPort, std::optional<std::uint16_t>(8554));
#endif
}

}  // namespace
}  // namespace zv
