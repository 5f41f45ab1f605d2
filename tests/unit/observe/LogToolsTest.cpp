// The log and the metrics read by the tools that read them: Python's JSON reader takes every
// JSON line of hostile input, promtool passes the exposition, and no line made from the fuzz
// corpus's requests, their credentials given a distinctive password, holds that password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "auth/BasicCredentials.h"
#include "core/Constants.h"
#include "http/RequestHeadAssembler.h"
#include "observe/CameraTag.h"
#include "observe/LogLines.h"
#include "observe/Metrics.h"
#include "observe/MetricsExposition.h"
#include "testing/ChildProcess.h"
#include "tests/support/CredentialCorpus.h"

namespace zv {
namespace {

using namespace std::chrono;
using test::RunProcess;

// The most cameras a process runs, and so the largest exposition a scrape reads.
constexpr int kMostCameras = kMaxCameras;

// Every hostile text the JSON lines are made from: each byte value alone, quotes, escapes,
// cut and invalid UTF-8, and valid UTF-8 of every length.
std::vector<std::string> HostileTexts() {
  std::vector<std::string> texts = {"\"",
                                    "\\",
                                    "\\u0000",
                                    "\r\n{\"event\":\"forged\"}",
                                    "\xc3",
                                    "\xe2\x82",
                                    "\xf0\x9f\x98",
                                    "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80",
                                    "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                                    "\xe2\x80\xa8"};
  for (int byte = 0; byte < 256; ++byte) texts.emplace_back(1, static_cast<char>(byte));
  return texts;
}

// Python reads each line, given as an argument, in strict UTF-8, as one JSON object of one of
// the log's events.
TEST(LogTools, EveryJsonLineIsReadByPython) {
  const Endpoint peer{*IpAddress::Parse("::1"), 8};
  std::vector<std::string> argv = {
      "python3", "-c",
      "import json, sys\n"
      "for arg in sys.argv[1:]:\n"
      "    arg.encode('utf-8')\n"
      "    value = json.loads(arg)\n"
      "    assert isinstance(value, dict), arg\n"
      "    assert value['event'] in ('connection', 'login_failed', 'refused'), arg\n"
      "    assert ('camera' in value) == ('camera_port' in value), arg\n"
      "print(len(sys.argv) - 1)\n"};
  const auto time = system_clock::now();
  for (const std::string& text : HostileTexts()) {
    ConnectionSummary summary;
    summary.peer = peer;
    summary.requestLine = "GET /" + text + " HTTP/1.1";
    std::string line = ConnectionLine(LogFormat::Json, time, summary);
    line.pop_back();
    argv.push_back(line);
    line = LoginFailedLine(LogFormat::Json, time, peer, text);
    line.pop_back();
    argv.push_back(line);
  }
  std::string refusal = RefusalLine(LogFormat::Json, time, peer, Refusal::MaxClients, 3);
  refusal.pop_back();
  argv.push_back(refusal);
  // A camera's lines, with its number and port among the fields.
  const CameraTag camera{1000, 65535};
  ConnectionSummary tagged;
  tagged.peer = peer;
  for (std::string line :
       {ConnectionLine(LogFormat::Json, time, tagged, camera),
        LoginFailedLine(LogFormat::Json, time, peer, "\"", camera),
        RefusalLine(LogFormat::Json, time, peer, Refusal::MaxClientsPerAddress, 0, camera)}) {
    line.pop_back();
    argv.push_back(line);
  }
  const std::size_t lines = argv.size() - 3;
  const test::ProcessResult python = RunProcess(argv, seconds(30));
  ASSERT_TRUE(python.started) << "python3 is not installed";
  EXPECT_EQ(python.exitCode, 0) << python.err;
  EXPECT_EQ(python.out, std::to_string(lines) + "\n");
}

// promtool's verdict on an exposition, given on its standard input: its exit status and what it
// said.
test::ProcessResult Promtool(const std::string& exposition) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zv-exposition-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << exposition;
  test::ProcessResult promtool =
      RunProcess({"sh", "-c", "exec promtool check metrics < \"$0\"", file.string()}, seconds(30));
  std::filesystem::remove(file);
  return promtool;
}

// The events of one connection, a refusal and a failed login, told for `camera`.
void CountEvents(Metrics& metrics, std::optional<int> camera) {
  metrics.ConnectionStarted(camera);
  metrics.Sent(12, 3456, camera);
  metrics.FirstFrameSent(milliseconds{7});
  metrics.FirstFrameSent(seconds{9});
  metrics.Refused(Refusal::MaxClients, camera);
  metrics.LoginFailed(camera);
  metrics.ConnectionEnded(ConnectionEnd::Vanished, camera);
}

// promtool reads the exposition of counters that have all moved, from its standard input.
TEST(LogTools, PromtoolPassesTheExposition) {
  Metrics metrics("1.0.0 \"quoted\\\"\n");
  CountEvents(metrics, std::nullopt);
  const test::ProcessResult promtool = Promtool(MetricsExposition(metrics.Read()));
  ASSERT_TRUE(promtool.started);
  EXPECT_EQ(promtool.exitCode, 0) << promtool.out << promtool.err;
}

// The exposition of several cameras passes too, from three to the most the program runs, each
// camera's series counted in.
TEST(LogTools, PromtoolPassesTheExpositionOfSeveralCameras) {
  for (const int cameras : {3, kMostCameras}) {
    Metrics metrics("1.0.0", {}, cameras);
    for (int camera = 1; camera <= cameras; ++camera) {
      metrics.Listening(camera, static_cast<std::uint16_t>(20000 + camera));
      CountEvents(metrics, camera);
    }
    const std::string exposition = MetricsExposition(metrics.Read());
    // Five families of a sample per camera, and the refusals' two per camera.
    std::size_t cameraSamples = 0;
    for (std::size_t at = exposition.find("\nzembroview_camera_"); at != std::string::npos;
         at = exposition.find("\nzembroview_camera_", at + 1)) {
      ++cameraSamples;
    }
    EXPECT_EQ(cameraSamples, static_cast<std::size_t>(7 * cameras)) << cameras;
    const test::ProcessResult promtool = Promtool(exposition);
    ASSERT_TRUE(promtool.started);
    EXPECT_EQ(promtool.exitCode, 0) << cameras << ": " << promtool.out << promtool.err;
  }
}

// Each request of the corpus that carries credentials, read as the server reads it: its request
// line in a connection's line, and its user in a failed login's, in both formats.
TEST(LogTools, NoLineHoldsAPasswordFromTheCorpus) {
  const std::vector<test::CredentialRequest> requests =
      test::CredentialRequests(ZV_REQUEST_HEAD_CORPUS);
  ASSERT_GE(requests.size(), 5U);
  int logins = 0;
  int urlPasswords = 0;
  for (const test::CredentialRequest& request : requests) {
    RequestHeadAssembler assembler;
    (void)assembler.Feed(request.sent);
    std::vector<std::string> lines;
    ConnectionSummary summary;
    summary.peer = Endpoint{*IpAddress::Parse("127.0.0.1"), 1};
    std::string user = "nobody";
    if (assembler.State() == HeadAssembly::Complete) {
      summary.requestLine = RequestLineOf(assembler.Head());
      if (const std::string* authorization = assembler.Head().Field("Authorization")) {
        if (const auto credentials = BasicCredentials::Parse(*authorization)) {
          ASSERT_EQ(credentials->password, test::kLeakPassword) << request.name;
          user = credentials->user;
          ++logins;
        }
      }
    }
    if (summary.requestLine.find(test::kLeakPassword) != std::string::npos) ++urlPasswords;
    for (const LogFormat format : {LogFormat::Text, LogFormat::Json}) {
      lines.push_back(ConnectionLine(format, system_clock::now(), summary));
      lines.push_back(LoginFailedLine(format, system_clock::now(), summary.peer, user));
    }
    for (const std::string& line : lines) {
      for (const std::string& leak : test::LeakForms()) {
        EXPECT_EQ(line.find(leak), std::string::npos) << request.name << ": " << line;
      }
    }
  }
  // The corpus reaches both places a password comes in: the header and the URL.
  EXPECT_GE(logins, 3);
  EXPECT_GE(urlPasswords, 1);
}

}  // namespace
}  // namespace zv
