// The program with --rtsp-port: it prints the RTSP URL after the address line, serves the card
// there while the HTTP stream goes on, and a port it cannot take ends it as the HTTP port does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "net/FileDescriptor.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/PasswordFile.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/observe/MetricsScrape.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kStartTimeout{30};

std::uint16_t PortAfter(const std::string& line, const std::string& prefix) {
  const std::size_t at = line.find(prefix);
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(line.substr(at + prefix.size())));
}

// The program on ports the system chooses, with RTSP, `extra` options and its standard error
// collected for the log.
ChildProcess::Setup LoggingProgram(const std::vector<std::string>& extra) {
  std::vector<std::string> argv{ZV_PROGRAM, "--headless", "--port",      "0",
                                "--listen", "127.0.0.1",  "--rtsp-port", "0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return {.argv = argv, .errors = ChildProcess::Stream::Collect};
}

// Reads the address line and the RTSP line: the RTSP port, or 0 if they did not come.
std::uint16_t ReadRtspPort(ChildProcess& program) {
  if (!program.ReadLine(kStartTimeout)) return 0;
  const std::optional<std::string> rtsp = program.ReadLine(kStartTimeout);
  return rtsp ? PortAfter(*rtsp, "RTSP: rtsp://127.0.0.1:") : 0;
}

// The first line of the log with `event`, once it has come; nothing after the time-out.
std::optional<std::string> WaitForLogLine(ChildProcess& program, const std::string& event) {
  const std::string key = "event=" + event + " ";
  if (!WaitUntil([&] { return program.CollectedErrors().find(key) != std::string::npos; },
                 kStartTimeout)) {
    return std::nullopt;
  }
  const std::string log = program.CollectedErrors();
  const std::size_t at = log.rfind('\n', log.find(key));
  const std::size_t begin = at == std::string::npos ? 0 : at + 1;
  return log.substr(begin, log.find('\n', begin) - begin);
}

TEST(RtspProgram, PrintsTheRtspUrlAndServesItBesideTheHttpStream) {
  ChildProcess program({.argv = {ZV_PROGRAM, "--headless", "--port", "0", "--listen", "127.0.0.1",
                                 "--rtsp-port", "0"}});
  ASSERT_TRUE(program.Started());
  const std::optional<std::string> address = program.ReadLine(kStartTimeout);
  ASSERT_TRUE(address) << "no address line";
  const std::uint16_t httpPort = PortAfter(*address, "http://127.0.0.1:");
  ASSERT_NE(httpPort, 0) << *address;
  const std::optional<std::string> rtsp = program.ReadLine(kStartTimeout);
  ASSERT_TRUE(rtsp) << "no RTSP line";
  ASSERT_TRUE(rtsp->starts_with("RTSP: rtsp://127.0.0.1:")) << *rtsp;
  const std::uint16_t rtspPort = PortAfter(*rtsp, "rtsp://127.0.0.1:");
  ASSERT_NE(rtspPort, 0) << *rtsp;
  EXPECT_EQ(*rtsp, "RTSP: rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/");

  LoopbackClient viewer(httpPort);
  std::string head;
  ASSERT_TRUE(ReadResponseHead(viewer, head));
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                  "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                  "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/"},
                 kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_EQ(probe.out, "mjpeg,640,400\n") << probe.err;
  StreamPart part;
  EXPECT_TRUE(ReadPart(viewer, part));
}

// Under --auth-file the RTSP side asks for the same users as the HTTP stream: ffprobe with the
// right password in its URL reads the card, and one with a wrong password is refused and the
// log tells of it with the user name alone.
TEST(RtspProgram, AsksForTheUsersOfThePasswordFile) {
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const PasswordFile passwords = MakePasswordFile(directory.Path());
  ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
  ChildProcess program(LoggingProgram({"--auth-file", passwords.path.string(), "--log", "text"}));
  ASSERT_TRUE(program.Started());
  const std::uint16_t port = ReadRtspPort(program);
  ASSERT_NE(port, 0) << "no RTSP line";
  const auto probe = [port](std::string_view password) {
    return RunProcess({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-select_streams", "v:0",
                       "-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0",
                       "rtsp://" + std::string(kUser) + ":" + std::string(password) +
                           "@127.0.0.1:" + std::to_string(port) + "/"},
                      kClientTimeout);
  };
  const ProcessResult right = probe(kPassword);
  ASSERT_TRUE(right.started) << "ffprobe is not installed";
  EXPECT_EQ(right.out, "mjpeg,640,400\n") << right.err;
  const ProcessResult wrong = probe("wrong-password");
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find("401"), std::string::npos) << wrong.err;
  const std::optional<std::string> line = WaitForLogLine(program, "login_failed");
  ASSERT_TRUE(line) << program.CollectedErrors();
  EXPECT_NE(line->find(" user=\"user\""), std::string::npos) << *line;
  EXPECT_EQ(program.CollectedErrors().find("wrong-password"), std::string::npos);
}

// The log has a line for each RTSP session, with its transport, and the metrics count the
// sessions by transport, apart from the HTTP connections; promtool takes the exposition.
TEST(RtspProgram, LogsAndCountsTheSessionsByTransport) {
  ChildProcess program(LoggingProgram({"--log", "text", "--metrics-port", "0"}));
  ASSERT_TRUE(program.Started());
  const std::uint16_t port = ReadRtspPort(program);
  ASSERT_NE(port, 0) << "no RTSP line";
  const std::optional<std::string> metrics = program.ReadLine(kStartTimeout);
  ASSERT_TRUE(metrics) << "no metrics line";
  const std::uint16_t metricsPort = PortAfter(*metrics, "http://127.0.0.1:");
  ASSERT_NE(metricsPort, 0) << *metrics;

  const ProcessResult probe = RunProcess(
      {"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries", "stream=codec_name",
       "-of", "csv=p=0", "rtsp://127.0.0.1:" + std::to_string(port) + "/"},
      kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_EQ(probe.out, "mjpeg\n") << probe.err;
  const std::optional<Scrape> scrape = WaitForScrape(
      metricsPort,
      [](const Scrape& s) {
        return s.Value("zembroview_rtsp_sessions_total{transport=\"tcp\"}") == 1.0 &&
               s.Value("zembroview_rtsp_sessions_open{transport=\"tcp\"}") == 0.0;
      },
      kStartTimeout);
  ASSERT_TRUE(scrape) << "no scrape counted the session";
  EXPECT_EQ(scrape->Value("zembroview_rtsp_sessions_total{transport=\"udp\"}"), 0.0);
  EXPECT_GT(scrape->Value("zembroview_rtsp_frames_sent_total{transport=\"tcp\"}").value_or(0), 0);
  EXPECT_EQ(scrape->Value("zembroview_connections_total"), 0.0);
  const TempDirectory directory;
  EXPECT_EQ(PromtoolCheck(scrape->text, directory.Path()), "");
  const std::optional<std::string> line = WaitForLogLine(program, "rtsp_session");
  ASSERT_TRUE(line) << program.CollectedErrors();
  EXPECT_NE(line->find(" peer=\"127.0.0.1\" "), std::string::npos) << *line;
  EXPECT_NE(line->find(" transport=tcp frames="), std::string::npos) << *line;
  EXPECT_NE(line->find(" end=closed"), std::string::npos) << *line;
}

// A port another socket holds: the program says where, why and what to try, and ends with the
// status of a failed start.
TEST(RtspProgram, APortInUseEndsTheStartWithTheReason) {
  FileDescriptor holder{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  ASSERT_TRUE(holder.Valid());
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder.Get(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
  ASSERT_EQ(::listen(holder.Get(), 1), 0);
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getsockname(holder.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  const std::string port = std::to_string(ntohs(bound.sin_port));

  const ProcessResult run = RunProcess(
      {ZV_PROGRAM, "--headless", "--port", "0", "--listen", "127.0.0.1", "--rtsp-port", port},
      kStartTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with("zembroview: cannot serve RTSP on address 127.0.0.1, port " +
                                  port + ": "))
      << run.err;
  EXPECT_NE(run.err.find("--rtsp-port 0"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zv::test
