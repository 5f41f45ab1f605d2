// --log text and --log json in the real program, with real clients over loopback: a stream read
// and closed in order, a stream reset, a snapshot, and refusals (401 without credentials, 405
// for POST), each told in one line whose fields say what the client did. Then the fuzz corpus's
// requests, their credentials given a distinctive password, leave no trace of it in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "observe/LogFormat.h"
#include "tests/support/CredentialCorpus.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/http/PasswordFile.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/observe/LogLineFields.h"
#include "tests/system/observe/MetricsScrape.h"
#include "tests/system/observe/ObservedProgram.h"

namespace zv::test {
namespace {

using Fields = std::map<std::string, std::string>;
constexpr std::chrono::seconds kLineTimeout{20};
constexpr int kPartsRead = 4;

struct FormatCase {
  const char* option;
  LogFormat format;
};

class ProgramLog : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    const PasswordFile passwords = MakePasswordFile(directory_.Path());
    ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
    program_.emplace(ZV_PROGRAM,
                     std::vector<std::string>{"--log", GetParam().option, "--auth-file",
                                              passwords.path.string(), "--snapshot", "/s.jpg"});
    ASSERT_NE(program_->Port(), 0);
  }

  // The one connection line from client port `port`, read back into its fields.
  Fields LineOf(std::uint16_t port) {
    const std::string portText = std::to_string(port);
    const auto lines = program_->WaitForErrorLines(
        1,
        [&](const std::string& line) {
          const auto fields = LogLineFields(line, GetParam().format);
          return fields && fields->at("event") == "connection" && fields->at("port") == portText;
        },
        kLineTimeout);
    if (lines.size() != 1) return {};
    return *LogLineFields(lines.front(), GetParam().format);
  }

  static std::string Authorized(std::string_view path) {
    return RequestHead("GET", path, "Authorization: " + std::string(kGoodAuthorization) + "\r\n");
  }

  // Reads the stream's head and kPartsRead parts; returns the bytes read, 0 on failure.
  static std::size_t ReadStream(LoopbackClient& client) {
    std::string head;
    if (!client.SendAll(Authorized("/")) || !ReadResponseHead(client, head)) return 0;
    std::size_t bytes = head.size();
    for (int i = 0; i < kPartsRead; ++i) {
      StreamPart part;
      if (!ReadPart(client, part)) return 0;
      bytes += part.head.size() + part.jpeg.size();
    }
    return bytes;
  }

  static std::uint16_t LocalPortOf(const LoopbackClient& client) {
    return LocalPort(client.Socket()).value;
  }

  TempDirectory directory_;
  std::optional<ObservedProgram> program_;
};

void ExpectCommonFields(const Fields& fields) {
  ASSERT_FALSE(fields.empty()) << "no line";
  EXPECT_EQ(fields.at("peer"), "127.0.0.1");
  // UTC, ISO 8601 with milliseconds.
  const std::string& time = fields.at("time");
  EXPECT_EQ(time.size(), 24U) << time;
  EXPECT_EQ(time.substr(10, 1), "T") << time;
  EXPECT_EQ(time.back(), 'Z') << time;
  EXPECT_GE(std::stod(fields.at("seconds")), 0.0);
}

TEST_P(ProgramLog, StreamClosedInOrder) {
  LoopbackClient client(program_->Port());
  ASSERT_TRUE(client.Connected());
  const std::size_t read = ReadStream(client);
  ASSERT_GT(read, 0U);
  const std::uint16_t port = LocalPortOf(client);
  // A FIN first: the client ends its side in order, then goes.
  ASSERT_TRUE(ShutdownSending(client.Socket()).ok());
  client.Close();
  const Fields fields = LineOf(port);
  ExpectCommonFields(fields);
  EXPECT_EQ(fields.at("request"), "GET / HTTP/1.1");
  EXPECT_EQ(fields.at("answer"), "stream");
  EXPECT_EQ(fields.at("end"), "closed");
  EXPECT_GE(std::stoll(fields.at("frames")), kPartsRead);
  EXPECT_GE(std::stoull(fields.at("bytes")), read);
}

TEST_P(ProgramLog, StreamReset) {
  LoopbackClient client(program_->Port());
  ASSERT_TRUE(client.Connected());
  const std::size_t read = ReadStream(client);
  ASSERT_GT(read, 0U);
  const std::uint16_t port = LocalPortOf(client);
  client.Reset();
  const Fields fields = LineOf(port);
  ExpectCommonFields(fields);
  EXPECT_EQ(fields.at("answer"), "stream");
  EXPECT_EQ(fields.at("end"), "reset");
  EXPECT_GE(std::stoll(fields.at("frames")), kPartsRead);
  EXPECT_GE(std::stoull(fields.at("bytes")), read);
}

struct Reply {
  std::uint16_t port;
  std::string received;
};

// One request over a client of its own, read to the program's close.
Reply Ask(std::uint16_t programPort, const std::string& request) {
  LoopbackClient client(programPort);
  Reply reply{0, {}};
  if (!client.Connected() || !client.SendAll(request)) return reply;
  reply.port = LocalPort(client.Socket()).value;
  (void)client.ReadToEnd(reply.received);
  return reply;
}

TEST_P(ProgramLog, SnapshotAndRefusals) {
  struct Case {
    const char* name;
    std::string request;
    std::string requestLine;
    std::string answer;
    std::optional<std::string> status;
    std::string frames;
  };
  const std::vector<Case> cases = {
      {"snapshot", Authorized("/s.jpg"), "GET /s.jpg HTTP/1.1", "snapshot", std::nullopt, "1"},
      {"no credentials", RequestHead("GET", "/"), "GET / HTTP/1.1", "status", "401", "0"},
      {"post", RequestHead("POST", "/"), "POST / HTTP/1.1", "status", "405", "0"},
      {"hostile target", RequestHead("GET", "/\"a\\b%0d\xff"), "GET /\"a\\b%0d\xff HTTP/1.1",
       "status", "401", "0"},
  };
  for (const Case& c : cases) {
    const Reply reply = Ask(program_->Port(), c.request);
    ASSERT_NE(reply.port, 0) << c.name;
    ASSERT_FALSE(reply.received.empty()) << c.name;
    const Fields fields = LineOf(reply.port);
    ExpectCommonFields(fields);
    // JSON carries a byte that is not UTF-8 as U+FFFD; the text format as the byte itself.
    std::string requestLine = c.requestLine;
    if (GetParam().format == LogFormat::Json) {
      for (std::size_t at = requestLine.find('\xff'); at != std::string::npos;
           at = requestLine.find('\xff', at)) {
        requestLine.replace(at, 1, "\xef\xbf\xbd");
      }
    }
    EXPECT_EQ(fields.at("request"), requestLine) << c.name;
    EXPECT_EQ(fields.at("answer"), c.answer) << c.name;
    if (c.status) {
      EXPECT_EQ(fields.at("status"), *c.status) << c.name;
    } else if (GetParam().format == LogFormat::Json) {
      EXPECT_EQ(fields.at("status"), "null") << c.name;
    }
    EXPECT_EQ(fields.at("frames"), c.frames) << c.name;
    EXPECT_EQ(fields.at("bytes"), std::to_string(reply.received.size())) << c.name;
    EXPECT_EQ(fields.at("end"), "closed") << c.name;
  }
}

// A wrong password and a hostile user name: each refusal of credentials has its line, with the
// user name escaped and without the password.
TEST_P(ProgramLog, FailedLoginsAreLoggedWithTheUserAlone) {
  struct Case {
    std::string user;
    std::string logged;  // the user as read back from the line
  };
  const std::vector<Case> cases = {
      {"user", "user"},
      {"a\"b\r\nevent=x\\", "a\"b\r\nevent=x\\"},
  };
  for (const Case& c : cases) {
    const std::string credentials = EncodeBase64(c.user + ":" + std::string(kLeakPassword));
    const Reply reply = Ask(
        program_->Port(), RequestHead("GET", "/", "Authorization: Basic " + credentials + "\r\n"));
    ASSERT_NE(reply.port, 0);
    EXPECT_EQ(LineOf(reply.port).at("status"), "401");
    const auto lines = program_->WaitForErrorLines(
        1,
        [&](const std::string& line) {
          const auto fields = LogLineFields(line, GetParam().format);
          return fields && fields->at("event") == "login_failed" &&
                 fields->at("port") == std::to_string(reply.port);
        },
        kLineTimeout);
    ASSERT_EQ(lines.size(), 1U) << c.logged;
    const Fields fields = *LogLineFields(lines.front(), GetParam().format);
    EXPECT_EQ(fields.at("user"), c.logged);
    EXPECT_EQ(fields.at("peer"), "127.0.0.1");
    for (const std::string& leak : LeakForms()) {
      EXPECT_EQ(lines.front().find(leak), std::string::npos) << lines.front();
    }
  }
}

// Every request of the corpus that carries credentials, sent with a distinctive password; once
// each has been logged, no line holds the password, in clear or in base64.
TEST_P(ProgramLog, NoPasswordReachesTheLog) {
  const std::vector<CredentialRequest> requests = CredentialRequests(ZV_REQUEST_HEAD_CORPUS);
  ASSERT_GE(requests.size(), 5U);
  std::vector<std::uint16_t> ports;
  for (const CredentialRequest& request : requests) {
    const Reply reply = Ask(program_->Port(), request.sent);
    ASSERT_NE(reply.port, 0) << request.name;
    ports.push_back(reply.port);
  }
  for (const std::uint16_t port : ports) ASSERT_FALSE(LineOf(port).empty()) << port;
  for (const std::string& line : program_->ErrorLines()) {
    EXPECT_TRUE(LogLineFields(line, GetParam().format)) << line;
    for (const std::string& leak : LeakForms()) {
      EXPECT_EQ(line.find(leak), std::string::npos) << line;
    }
  }
}

// Without the HTTP options the request is never read: the line has no request line, and the
// answer is the stream. Without --log, the same connection writes nothing at all.
TEST(ProgramLogWithoutHttpOptions, StreamIsLoggedWithoutARequestAndNothingWithoutTheOption) {
  for (const bool logged : {true, false}) {
    // Without the log, the metrics tell when the connection has ended.
    ObservedProgram program(
        ZV_PROGRAM,
        logged ? std::vector<std::string>{"--log", "text"}
               : std::vector<std::string>{"--metrics-port", "0"},
        logged ? ObservedProgram::MetricsLine::Absent : ObservedProgram::MetricsLine::Expected);
    ASSERT_NE(program.Port(), 0);
    LoopbackClient client(program.Port());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
    const std::string port = std::to_string(LocalPort(client.Socket()).value);
    client.Reset();
    if (!logged) {
      const auto ended = WaitForScrape(
          program.MetricsPort(),
          [](const Scrape& scrape) {
            return scrape.Value("zembroview_connections_open") == 0 &&
                   scrape.Value("zembroview_connections_total") == 1;
          },
          kLineTimeout);
      ASSERT_TRUE(ended);
      EXPECT_EQ(program.ErrorLines(), std::vector<std::string>{});
      continue;
    }
    const auto lines = program.WaitForErrorLines(
        1,
        [&](const std::string& line) {
          return line.find(" port=" + port + " ") != std::string::npos;
        },
        kLineTimeout);
    ASSERT_EQ(lines.size(), 1U);
    const auto fields = LogLineFields(lines.front(), LogFormat::Text);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("request"), "");
    EXPECT_EQ(fields->at("answer"), "stream");
    EXPECT_EQ(fields->at("end"), "reset");
    EXPECT_GE(std::stoll(fields->at("frames")), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgramLog,
                         ::testing::Values(FormatCase{"text", LogFormat::Text},
                                           FormatCase{"json", LogFormat::Json}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.option);
                         });

}  // namespace
}  // namespace zv::test
