// --metrics-port in the real program: the scrape passes promtool, its counters match what the
// test's clients did, and the metrics' port answers other paths and methods with 404 and 405.
// With --auth-file, the failed logins are counted once the credentials' check tells of them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/ChildProcess.h"
#include "tests/support/CredentialCorpus.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/http/PasswordFile.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/observe/MetricsScrape.h"
#include "tests/system/observe/ObservedProgram.h"

namespace zv::test {
namespace {

constexpr int kClients = 3;
constexpr int kPartsRead = 5;

TEST(ProgramMetrics, CountersMatchWhatTheClientsDid) {
  ObservedProgram program(ZV_PROGRAM, {"--metrics-port", "0"},
                          ObservedProgram::MetricsLine::Expected);
  ASSERT_NE(program.Port(), 0);
  ASSERT_NE(program.MetricsPort(), 0);
  // Loopback unless --metrics-listen says otherwise: the metrics ask for no password.
  EXPECT_TRUE(program.MetricsUrl().starts_with("http://127.0.0.1:")) << program.MetricsUrl();

  std::size_t bytesRead = 0;
  for (int i = 0; i < kClients; ++i) {
    LoopbackClient client(program.Port());
    ASSERT_TRUE(client.Connected());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    bytesRead += head.size();
    for (int part = 0; part < kPartsRead; ++part) {
      StreamPart read;
      ASSERT_TRUE(ReadPart(client, read));
      bytesRead += read.head.size() + read.jpeg.size();
    }
    client.Close();
  }

  // Every connection has ended once none is open; the counters are final from then on.
  const std::optional<Scrape> scrape = WaitForScrape(
      program.MetricsPort(),
      [](const Scrape& values) {
        return values.Value("zembroview_connections_open") == 0 &&
               values.Value("zembroview_connections_total") == kClients;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(scrape) << "the connections never all ended";
  EXPECT_GE(*scrape->Value("zembroview_frames_sent_total"), kClients * kPartsRead);
  EXPECT_GE(*scrape->Value("zembroview_bytes_sent_total"), static_cast<double>(bytesRead));
  EXPECT_EQ(scrape->Value("zembroview_first_frame_seconds_count"), kClients);
  EXPECT_EQ(scrape->Value("zembroview_first_frame_seconds_bucket{le=\"+Inf\"}"), kClients);
  EXPECT_EQ(scrape->Value("zembroview_peers_given_up_total"), 0);
  EXPECT_EQ(scrape->Value("zembroview_build_info{version=\"" ZV_PROJECT_VERSION "\"}"), 1);

  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string checked = PromtoolCheck(scrape->text, directory.Path());
  EXPECT_EQ(checked, "");
}

TEST(ProgramMetrics, OtherPathsAndMethodsAreRefused) {
  ObservedProgram program(ZV_PROGRAM, {"--metrics-port", "0"},
                          ObservedProgram::MetricsLine::Expected);
  ASSERT_NE(program.MetricsPort(), 0);
  struct Case {
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {{RequestHead("GET", "/metrics"), 200},
                                   {RequestHead("GET", "/"), 404},
                                   {RequestHead("GET", "/metrics/x"), 404},
                                   {RequestHead("POST", "/metrics"), 405},
                                   {"nonsense\r\n\r\n", 400}};
  for (const Case& c : cases) {
    const HttpResponse response = Exchange(program.MetricsPort(), c.request);
    EXPECT_EQ(response.problem, "") << c.request;
    EXPECT_EQ(response.status, c.status) << c.request;
    EXPECT_TRUE(response.BodyMatchesLength()) << c.request;
    if (c.status == 200) {
      EXPECT_EQ(response.Field("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    }
    if (c.status == 405) {
      EXPECT_EQ(response.Field("Allow"), "GET, HEAD");
    }
  }
}

// A client that connects and says nothing holds the metrics' port no longer than the request's
// time limit: a scrape behind it is answered all the same.
TEST(ProgramMetrics, ASilentClientDoesNotHoldTheScrapes) {
  ObservedProgram program(ZV_PROGRAM, {"--metrics-port", "0"},
                          ObservedProgram::MetricsLine::Expected);
  ASSERT_NE(program.MetricsPort(), 0);
  LoopbackClient silent(program.MetricsPort());
  ASSERT_TRUE(silent.Connected());
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = Exchange(program.MetricsPort(), RequestHead("GET", "/metrics"));
  EXPECT_EQ(response.status, 200);
  std::printf("scrape behind a silent client answered after %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Wrong credentials count as failed logins; the right ones do not; the checks waiting read 0
// once none is made.
TEST(ProgramMetrics, FailedLoginsAreCounted) {
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const PasswordFile passwords = MakePasswordFile(directory.Path());
  ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
  ObservedProgram program(
      ZV_PROGRAM,
      {"--auth-file", passwords.path.string(), "--snapshot", "/s.jpg", "--metrics-port", "0"},
      ObservedProgram::MetricsLine::Expected);
  ASSERT_NE(program.MetricsPort(), 0);
  const std::string wrong = "Authorization: Basic " + EncodeBase64("user:wrong") + "\r\n";
  const std::string right = "Authorization: " + std::string(kGoodAuthorization) + "\r\n";
  EXPECT_EQ(Exchange(program.Port(), RequestHead("GET", "/s.jpg", wrong)).status, 401);
  EXPECT_EQ(Exchange(program.Port(), RequestHead("GET", "/s.jpg", right)).status, 200);
  EXPECT_EQ(Exchange(program.Port(), RequestHead("GET", "/s.jpg", wrong)).status, 401);
  const std::optional<Scrape> scrape = WaitForScrape(
      program.MetricsPort(),
      [](const Scrape& values) { return values.Value("zembroview_connections_open") == 0; },
      std::chrono::seconds(30));
  ASSERT_TRUE(scrape);
  EXPECT_EQ(scrape->Value("zembroview_failed_logins_total"), 2);
  EXPECT_EQ(scrape->Value("zembroview_password_checks_waiting"), 0);
  EXPECT_EQ(scrape->Value("zembroview_frames_sent_total"), 1);
}

// A client over a limit is refused: the refusal is counted under its reason, and the log has a
// line for it with that reason.
TEST(ProgramMetrics, RefusalsAreCountedByReasonAndLogged) {
  struct Case {
    const char* option;
    const char* reason;
  };
  for (const Case& c : {Case{"--max-clients", "max_clients"},
                        Case{"--max-clients-per-address", "max_clients_per_address"}}) {
    SCOPED_TRACE(c.option);
    ObservedProgram program(ZV_PROGRAM, {c.option, "1", "--metrics-port", "0", "--log", "json"},
                            ObservedProgram::MetricsLine::Expected);
    ASSERT_NE(program.MetricsPort(), 0);
    // The one client the limit lets in, kept streaming while the next one is refused.
    LoopbackClient served(program.Port());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(served, head));
    LoopbackClient refused(program.Port());
    ASSERT_TRUE(refused.Connected());
    EXPECT_TRUE(refused.ReadUntilClosed());

    const std::string sample =
        std::string("zembroview_refusals_total{reason=\"") + c.reason + "\"}";
    const std::optional<Scrape> scrape = WaitForScrape(
        program.MetricsPort(), [&](const Scrape& values) { return values.Value(sample) == 1; },
        std::chrono::seconds(30));
    ASSERT_TRUE(scrape) << "the refusal was never counted";
    EXPECT_EQ(scrape->Value("zembroview_connections_total"), 1);
    const auto lines = program.WaitForErrorLines(
        1,
        [&](const std::string& line) {
          return line.find("\"event\":\"refused\"") != std::string::npos &&
                 line.find(std::string("\"reason\":\"") + c.reason + "\"") != std::string::npos;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(lines.size(), 1U);

    // A second refusal: once it is counted, everything the listener wrote for the first has
    // been written, and with a log the listener's own line about refusals is not among it.
    LoopbackClient refusedAgain(program.Port());
    ASSERT_TRUE(refusedAgain.Connected());
    EXPECT_TRUE(refusedAgain.ReadUntilClosed());
    ASSERT_TRUE(WaitForScrape(
        program.MetricsPort(), [&](const Scrape& values) { return values.Value(sample) == 2; },
        std::chrono::seconds(30)));
    for (const std::string& line : program.ErrorLines()) {
      EXPECT_EQ(line.find("refused a connection"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace zv::test
