// The metrics as pure functions and plain counters: the counters add what the events tell, the
// first frame's latency falls in the bucket of the least bound it does not pass, the exposition
// is exactly the table's text, the metrics' port answers each request as its table says, and
// the refusals' throttle lets one line per reason through each interval.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpRequestParser.h"
#include "observe/Metrics.h"
#include "observe/MetricsExposition.h"
#include "observe/MetricsResponse.h"
#include "observe/RefusalThrottle.h"

namespace zv {
namespace {

using namespace std::chrono;

TEST(Metrics, CountersAddWhatTheEventsTell) {
  std::size_t waiting = 3;
  Metrics metrics("9.9", [&waiting] { return waiting; });
  metrics.ConnectionStarted();
  metrics.ConnectionStarted();
  metrics.ConnectionStarted();
  metrics.Sent(10, 1000);
  metrics.Sent(5, 500);
  metrics.ConnectionEnded(ConnectionEnd::Closed);
  metrics.ConnectionEnded(ConnectionEnd::Vanished);
  metrics.Refused(Refusal::MaxClientsPerAddress);
  metrics.Refused(Refusal::MaxClientsPerAddress);
  metrics.Refused(Refusal::MaxClients);
  metrics.LoginFailed();
  const MetricsSnapshot values = metrics.Read();
  EXPECT_EQ(values.version, "9.9");
  EXPECT_EQ(values.connectionsOpen, 1);
  EXPECT_EQ(values.connectionsTotal, 3);
  EXPECT_EQ(values.framesSent, 15);
  EXPECT_EQ(values.bytesSent, 1500);
  EXPECT_EQ(values.peersGivenUp, 1);
  EXPECT_EQ(values.refusals[0], 1);
  EXPECT_EQ(values.refusals[1], 2);
  EXPECT_EQ(values.failedLogins, 1);
  EXPECT_EQ(values.checksWaiting, 3);
  waiting = 0;
  EXPECT_EQ(metrics.Read().checksWaiting, 0);
  EXPECT_EQ(Metrics("1").Read().checksWaiting, 0);
}

TEST(Metrics, FirstFrameLatencyFallsInTheLeastBucketItDoesNotPass) {
  struct Case {
    microseconds latency;
    std::optional<std::size_t> bucket;  // nothing: beyond the last bound
  };
  const std::vector<Case> cases = {{microseconds{0}, 0},
                                   {microseconds{5000}, 0},
                                   {microseconds{5001}, 1},
                                   {microseconds{99000}, 4},
                                   {microseconds{1000000}, 7},
                                   {microseconds{4999999}, 9},
                                   {microseconds{5000001}, std::nullopt}};
  for (const Case& c : cases) {
    Metrics metrics("1");
    metrics.FirstFrameSent(c.latency);
    const MetricsSnapshot values = metrics.Read();
    for (std::size_t i = 0; i < kFirstFrameBucketCount; ++i) {
      EXPECT_EQ(values.firstFrameBuckets[i], c.bucket == i ? 1 : 0) << c.latency.count();
    }
    EXPECT_EQ(values.firstFrameBeyond, c.bucket ? 0 : 1) << c.latency.count();
    EXPECT_DOUBLE_EQ(values.firstFrameSumSeconds, duration<double>(c.latency).count());
  }
}

TEST(MetricsExposition, IsExactlyTheFormatsText) {
  MetricsSnapshot values;
  values.version = "1.2.3";
  values.connectionsOpen = 2;
  values.connectionsTotal = 17;
  values.framesSent = 4000;
  values.bytesSent = 90000000;
  values.firstFrameBuckets = {1, 2, 0, 0, 0, 0, 0, 0, 0, 1};
  values.firstFrameBeyond = 1;
  values.firstFrameSumSeconds = 9.5;
  values.refusals = {4, 5};
  values.failedLogins = 6;
  values.peersGivenUp = 7;
  values.checksWaiting = 8;
  const std::string expected =
      "# HELP zembroview_build_info The program's version, as a label; always 1.\n"
      "# TYPE zembroview_build_info gauge\n"
      "zembroview_build_info{version=\"1.2.3\"} 1\n"
      "# HELP zembroview_connections_open Connections being served now.\n"
      "# TYPE zembroview_connections_open gauge\n"
      "zembroview_connections_open 2\n"
      "# HELP zembroview_connections_total Connections served since the start.\n"
      "# TYPE zembroview_connections_total counter\n"
      "zembroview_connections_total 17\n"
      "# HELP zembroview_frames_sent_total JPEG frames handed to the connections' sockets "
      "(streams and snapshots).\n"
      "# TYPE zembroview_frames_sent_total counter\n"
      "zembroview_frames_sent_total 4000\n"
      "# HELP zembroview_bytes_sent_total Bytes handed to the connections' sockets, heads "
      "included.\n"
      "# TYPE zembroview_bytes_sent_total counter\n"
      "zembroview_bytes_sent_total 90000000\n"
      "# HELP zembroview_first_frame_seconds Time from a stream's accept to its first frame "
      "sent.\n"
      "# TYPE zembroview_first_frame_seconds histogram\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.005\"} 1\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.01\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.025\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.05\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.1\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.25\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"0.5\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"1\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"2.5\"} 3\n"
      "zembroview_first_frame_seconds_bucket{le=\"5\"} 4\n"
      "zembroview_first_frame_seconds_bucket{le=\"+Inf\"} 5\n"
      "zembroview_first_frame_seconds_sum 9.5\n"
      "zembroview_first_frame_seconds_count 5\n"
      "# HELP zembroview_refusals_total Connections refused before any worker took them, by "
      "reason.\n"
      "# TYPE zembroview_refusals_total counter\n"
      "zembroview_refusals_total{reason=\"max_clients\"} 4\n"
      "zembroview_refusals_total{reason=\"max_clients_per_address\"} 5\n"
      "# HELP zembroview_failed_logins_total Credentials given and refused.\n"
      "# TYPE zembroview_failed_logins_total counter\n"
      "zembroview_failed_logins_total 6\n"
      "# HELP zembroview_peers_given_up_total Connections ended because their peer fell silent "
      "or could not be reached.\n"
      "# TYPE zembroview_peers_given_up_total counter\n"
      "zembroview_peers_given_up_total 7\n"
      "# HELP zembroview_password_checks_waiting Password checks waiting for their turn.\n"
      "# TYPE zembroview_password_checks_waiting gauge\n"
      "zembroview_password_checks_waiting 8\n";
  EXPECT_EQ(MetricsExposition(values), expected);
}

TEST(MetricsExposition, LabelValuesAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.0.0", "1.0.0"}, {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"}, {"a\nb", "a\\nb"}};
  for (const auto& [text, escaped] : cases) EXPECT_EQ(LabelValue(text), escaped) << text;
}

RequestHead Head(const char* method, const char* path, unsigned major = 1) {
  RequestHead head;
  head.method = method;
  head.target = path;
  head.path = path;
  head.versionMajor = major;
  head.versionMinor = 1;
  return head;
}

TEST(MetricsResponse, EachRequestGetsItsAnswer) {
  struct Case {
    const char* name;
    RequestEnd end;
    RequestHead head;
    std::string expected;
  };
  const std::string close = "Connection: close\r\n\r\n";
  const std::string plain = "Content-Type: text/plain; charset=utf-8\r\n";
  const std::vector<Case> cases = {
      {"scrape", RequestEnd::Complete, Head("GET", "/metrics"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
       "Content-Length: 4\r\n" +
           close + "m 1\n"},
      {"head", RequestEnd::Complete, Head("HEAD", "/metrics"),
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
       "Content-Length: 4\r\n" +
           close},
      {"other path", RequestEnd::Complete, Head("GET", "/"),
       "HTTP/1.1 404 Not Found\r\n" + plain + "Content-Length: 10\r\n" + close + "Not Found\n"},
      {"other method", RequestEnd::Complete, Head("POST", "/metrics"),
       "HTTP/1.1 405 Method Not Allowed\r\n" + plain +
           "Content-Length: 19\r\nAllow: GET, HEAD\r\n" + close + "Method Not Allowed\n"},
      {"version 2", RequestEnd::Complete, Head("GET", "/metrics", 2),
       "HTTP/1.1 505 HTTP Version Not Supported\r\n" + plain + "Content-Length: 27\r\n" + close +
           "HTTP Version Not Supported\n"},
      {"malformed", RequestEnd::Malformed, RequestHead{},
       "HTTP/1.1 400 Bad Request\r\n" + plain + "Content-Length: 12\r\n" + close + "Bad Request\n"},
      {"too large", RequestEnd::TooLarge, RequestHead{},
       "HTTP/1.1 431 Request Header Fields Too Large\r\n" + plain + "Content-Length: 32\r\n" +
           close + "Request Header Fields Too Large\n"},
      {"late", RequestEnd::TimedOut, RequestHead{},
       "HTTP/1.1 408 Request Timeout\r\n" + plain + "Content-Length: 16\r\n" + close +
           "Request Timeout\n"},
      {"closed", RequestEnd::Closed, RequestHead{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MetricsResponse(c.end, c.head, "m 1\n"), c.expected) << c.name;
  }
}

TEST(RefusalThrottle, OneLinePerReasonPerIntervalWithTheCountLeftOut) {
  const steady_clock::time_point start{};
  RefusalThrottle throttle(seconds{10});
  struct Step {
    seconds at;
    Refusal reason;
    std::optional<std::int64_t> logged;  // nothing: left out
  };
  const std::vector<Step> steps = {
      {seconds{0}, Refusal::MaxClients, 0},
      {seconds{1}, Refusal::MaxClients, std::nullopt},
      {seconds{2}, Refusal::MaxClientsPerAddress, 0},
      {seconds{9}, Refusal::MaxClients, std::nullopt},
      {seconds{10}, Refusal::MaxClients, 2},
      {seconds{11}, Refusal::MaxClientsPerAddress, std::nullopt},
      {seconds{12}, Refusal::MaxClientsPerAddress, 1},
      {seconds{40}, Refusal::MaxClients, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(throttle.Admit(step.reason, start + step.at), step.logged) << step.at.count();
  }
}

}  // namespace
}  // namespace zv
