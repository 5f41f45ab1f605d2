// The RTSP load client's arithmetic: RTP sequence numbers followed across their wrap, the summary
// of the sessions' results, and its command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bench/load/RtpSequence.h"
#include "bench/load/RtspLoadOptions.h"
#include "bench/load/RtspLoadReport.h"
#include "bench/load/RtspLoadResults.h"

namespace zv::load {
namespace {

// Feeds each list to a fresh counter and compares both totals, with the 16-bit wrap from 65535 to
// 0 treated as an ordinary step.
TEST(RtpSequenceTest, CountsGapsAsLostAndPacketsBehindAsOutOfOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> sequences;
    std::int64_t lost;
    std::int64_t outOfOrder;
  };
  // From 10 to 13 the numbers 11 and 12 are missing: 2 lost. In 5, 7, 6 the jump to 7 counts 6 as
  // lost, and its late arrival adds one out of order without taking the loss back. A repeated 5 is
  // out of order but loses nothing. In 65535, 1, 0, 2 the 0 is the late one, and 2 then follows 1
  // without a gap.
  const Case cases[] = {
      {"none", {}, 0, 0},
      {"one", {100}, 0, 0},
      {"in order", {1, 2, 3, 4}, 0, 0},
      {"in order across the wrap", {65534, 65535, 0, 1}, 0, 0},
      {"a gap", {10, 13}, 2, 0},
      {"a gap across the wrap", {65535, 2}, 2, 0},
      {"the first number any", {40000, 40001}, 0, 0},
      {"one late", {5, 7, 6}, 1, 1},
      {"one again", {5, 5, 6}, 0, 1},
      {"late across the wrap", {65535, 1, 0, 2}, 1, 1},
  };
  for (const Case& c : cases) {
    RtpSequence sequence;
    for (const std::uint16_t number : c.sequences) sequence.Note(number);
    EXPECT_EQ(sequence.Lost(), c.lost) << c.name;
    EXPECT_EQ(sequence.OutOfOrder(), c.outOfOrder) << c.name;
  }
}

// Builds a session that got its first frame after 50 ms and has no error. The total exceeds the
// window's count by 75, as if frames had come during the warm-up, so a summary that used the wrong
// count would show.
RtspSessionResult Connected(std::int64_t framesInWindow, std::vector<std::int32_t> ages = {}) {
  RtspSessionResult session;
  session.firstFrameMs = 50.0;
  session.frames = framesInWindow + 75;
  session.framesInWindow = framesInWindow;
  session.bytesInWindow = static_cast<std::uint64_t>(framesInWindow) * 20000;
  session.agesMs = std::move(ages);
  return session;
}

// Over 20 s, 500, 0, 480 and 502 frames give 25, 0, 24 and 25.1 frames/s, expected in sorted order
// and not in session order.
TEST(RtspLoadSummaryTest, RatesOverTheWindowWithSessionsThatNeverConnectedAtZero) {
  RtspLoadResults results;
  results.windowSeconds = 20.0;
  // The default result has neither a first frame nor an error, so it lowers the connected count
  // but leaves the failed count at 0.
  results.sessions = {Connected(500), RtspSessionResult{}, Connected(480), Connected(502)};
  const RtspLoadSummary summary = Summarise(results);
  EXPECT_EQ(summary.sessions, 4);
  EXPECT_EQ(summary.connected, 3);
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(summary.framesInWindow, 1482);
  EXPECT_EQ(summary.sessionFps, (std::vector<double>{0.0, 24.0, 25.0, 25.1}));
  EXPECT_EQ(summary.bytesInWindow, 1482u * 20000u);
  // No server samples were set, so these must be empty and not 0.
  EXPECT_FALSE(summary.serverCpuPercent);
  EXPECT_FALSE(summary.serverResidentKiBPerSession);
}

// In the first case 10 s of processor time over 20 s is 50 %, over 1,000 frames 10 ms each, and
// 500 KiB more than idle over two sessions is 250. The second uses 0.5 s, so 2.5 % and 0.5 ms.
// Without an idle sample only the memory figure goes; without an end sample all three do.
TEST(RtspLoadSummaryTest, ServerCostOverTheWindowAndMemoryPerConnectedSession) {
  struct Case {
    const char* name;
    std::optional<ProcessSample> idle;
    std::optional<ProcessSample> start;
    std::optional<ProcessSample> end;
    std::optional<double> cpuPercent;
    std::optional<double> cpuMsPerFrame;
    std::optional<double> kibPerSession;
  };
  // Two sessions connected, 1,000 frames in a window of 20 s.
  const Case cases[] = {
      {"all samples", ProcessSample{0.5, 10000}, ProcessSample{2.0, 10300},
       ProcessSample{12.0, 10500}, 50.0, 10.0, 250.0},
      {"memory given back", ProcessSample{0.5, 10000}, ProcessSample{2.0, 9000},
       ProcessSample{2.5, 9800}, 2.5, 0.5, -100.0},
      {"no idle sample", std::nullopt, ProcessSample{2.0, 10300}, ProcessSample{12.0, 10500}, 50.0,
       10.0, std::nullopt},
      {"the server gone at the end", ProcessSample{0.5, 10000}, ProcessSample{2.0, 10300},
       std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    RtspLoadResults results;
    results.windowSeconds = 20.0;
    // The third session never connected. Dividing the memory by all three sessions instead of the
    // two connected would fail the first case.
    results.sessions = {Connected(500), Connected(500), RtspSessionResult{}};
    results.serverIdle = c.idle;
    results.serverStart = c.start;
    results.serverEnd = c.end;
    results.clientCpuSeconds = 3.0;
    const RtspLoadSummary summary = Summarise(results);
    // Compares optionals, so an expected nullopt matches only a figure that is absent, not one
    // that is 0.
    EXPECT_EQ(summary.serverCpuPercent, c.cpuPercent) << c.name;
    EXPECT_EQ(summary.serverCpuMsPerFrame, c.cpuMsPerFrame) << c.name;
    EXPECT_EQ(summary.serverResidentKiBPerSession, c.kibPerSession) << c.name;
    // 3 s over 20 s, the same in each case: the client's share does not depend on the server's
    // samples.
    EXPECT_DOUBLE_EQ(summary.clientCpuPercent, 15.0) << c.name;
  }
}

// Together the ages sort to 9, 10, 11, 12, 40, so the median is 11 and the maximum 40. Neither
// session's own median is 11: they are 12 and 10.
TEST(RtspLoadSummaryTest, AgesOfEverySessionTogetherAndTheFirstError) {
  RtspLoadResults results;
  results.windowSeconds = 1.0;
  results.sessions = {Connected(25, {10, 12, 40}), Connected(25, {11, 9}), Connected(3, {})};
  results.sessions[0].clocksUnreadable = 1;
  results.sessions[1].clocksBackwards = 2;
  results.sessions[1].packetsLost = 4;
  results.sessions[2].packetsOutOfOrder = 1;
  // This session has a first frame as well, so it counts as connected and as failed.
  results.sessions[2].error = "Could not read from resource.";
  const RtspLoadSummary summary = Summarise(results);
  EXPECT_EQ(summary.agesMeasured, 5);
  ASSERT_TRUE(summary.frameAgeMs);
  EXPECT_EQ(summary.frameAgeMs->p50, 11.0);
  EXPECT_EQ(summary.frameAgeMs->max, 40.0);
  EXPECT_EQ(summary.clocksUnreadable, 1);
  EXPECT_EQ(summary.clocksBackwards, 2);
  EXPECT_EQ(summary.packetsLost, 4);
  EXPECT_EQ(summary.packetsOutOfOrder, 1);
  EXPECT_EQ(summary.connected, 3);
  EXPECT_EQ(summary.failed, 1);
  // Sessions are numbered from 0, so the third one is "session 2".
  EXPECT_EQ(summary.firstError, "session 2: Could not read from resource.");
  EXPECT_TRUE(results.Failed());
}

// A session that stays silent reports no error, yet it must still make the run count as failed.
TEST(RtspLoadSummaryTest, ASessionWithoutAFrameFailsTheRun) {
  RtspLoadResults results;
  results.windowSeconds = 1.0;
  results.sessions = {Connected(25)};
  EXPECT_FALSE(results.Failed());
  // Adds a default result: no first frame and an empty error, so only the missing frame can turn
  // the answer.
  results.sessions.emplace_back();
  EXPECT_TRUE(results.Failed());
}

// Leaves the server samples unset and looks for their keys with null, beside figures that were
// measured.
TEST(RtspLoadReportTest, JsonHasNullsForWhatWasNotMeasured) {
  RtspLoadOptions options;
  options.port = 8554;
  RtspLoadResults results;
  results.windowSeconds = 2.0;
  results.sessions = {Connected(50, {15})};
  const std::string json = JsonReport(options, results);
  EXPECT_NE(json.find("\"sessions\":1,\"connected\":1,\"failed\":0"), std::string::npos) << json;
  // 50 frames over 2 s; with one session the minimum is its rate.
  EXPECT_NE(json.find("\"session_fps_min\":25.000"), std::string::npos) << json;
  // A single age is its own median.
  EXPECT_NE(json.find("\"age_ms_p50\":15.000"), std::string::npos) << json;
  EXPECT_NE(json.find("\"server_cpu_percent\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"server_rss_kib_per_session\":null"), std::string::npos) << json;
  // The object ends its line, so the outputs of several runs can be appended to one file.
  EXPECT_EQ(json.back(), '\n');
}

// The command line, as a list of arguments after the program's name.
std::variant<RtspLoadOptions, int> Parse(std::vector<std::string> arguments) {
  // The parser takes the first argument as the program's name. It has to go in before the pointers
  // are gathered, because inserting moves the strings they point into.
  arguments.insert(arguments.begin(), "zv_rtsp_load");
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return ParseRtspLoadOptions(static_cast<int>(argv.size()), argv.data());
}

// The first command line gives only the required port and checks the defaults. The second sets
// each option, with 0 for the warm-up and the clock interval to show that these lower bounds are
// accepted.
TEST(RtspLoadOptionsTest, ReadsTheCommandLine) {
  const auto defaults = Parse({"--port", "8554"});
  ASSERT_TRUE(std::holds_alternative<RtspLoadOptions>(defaults));
  const auto& options = std::get<RtspLoadOptions>(defaults);
  EXPECT_EQ(options.port, 8554);
  EXPECT_EQ(options.Url(), "rtsp://127.0.0.1:8554/");
  EXPECT_EQ(options.sessions, 1);
  EXPECT_EQ(options.warmupSeconds, 5.0);
  EXPECT_EQ(options.ageEvery, 5);
  EXPECT_TRUE(options.ReadsClocks());
  EXPECT_EQ(options.format, ReportFormat::Text);

  const auto given =
      Parse({"--port", "9000", "--sessions", "100", "--seconds", "20", "--warmup", "0", "--pid",
             "42", "--size", "320x200", "--quality", "75", "--age-every", "0", "--json"});
  ASSERT_TRUE(std::holds_alternative<RtspLoadOptions>(given));
  const auto& all = std::get<RtspLoadOptions>(given);
  EXPECT_EQ(all.sessions, 100);
  EXPECT_EQ(all.seconds, 20.0);
  EXPECT_EQ(all.warmupSeconds, 0.0);
  EXPECT_EQ(all.serverPid, 42);
  EXPECT_EQ(all.frameFormat.size.widthPx, 320);
  EXPECT_EQ(all.frameFormat.size.heightPx, 200);
  EXPECT_EQ(all.frameFormat.quality, 75);
  // An interval of 0 switches clock reading off.
  EXPECT_FALSE(all.ReadsClocks());
  EXPECT_EQ(all.format, ReportFormat::Json);
}

// Each line must end in an exit status instead of options.
TEST(RtspLoadOptionsTest, RefusesWhatItCannotRun) {
  // Apart from the empty line and the two bad ports, each has a valid port, so the refusal must
  // come from the other argument: 0 seconds is under the minimum of 0.1, "640" has no height, and
  // --clients is not an option.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"--port", "0"},
      {"--port", "65536"},
      {"--port", "8554", "--sessions", "0"},
      {"--port", "8554", "--seconds", "0"},
      {"--port", "8554", "--warmup", "-1"},
      {"--port", "8554", "--age-every", "-1"},
      {"--port", "8554", "--size", "640"},
      {"--port", "8554", "--clients", "3"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    const auto parsed = Parse(arguments);
    // Asserted, because std::get on the next line would throw if the variant held options.
    ASSERT_TRUE(std::holds_alternative<int>(parsed)) << ::testing::PrintToString(arguments);
    // Status 0 is what --help gives, so a refusal has to differ from it.
    EXPECT_NE(std::get<int>(parsed), 0) << ::testing::PrintToString(arguments);
  }
}

}  // namespace
}  // namespace zv::load
