// The metrics as pure functions and plain counters: the counters add what the events tell, the
// first frame's latency falls in the bucket of the least bound it does not pass, the exposition
// is exactly the table's text, the metrics' port answers each request as its table says, and
// the refusals' throttle lets one line per reason through each interval.
#include <gtest/gtest.h>

#include <array>

#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "http/HttpRequestParser.h"
#include "observe/Metrics.h"
#include "observe/MetricsExposition.h"
#include "observe/MetricsResponse.h"
#include "observe/RefusalThrottle.h"

namespace zv {
namespace {

using namespace std::chrono;

// The calls leave no two refusal reasons with the same count and use both kinds of end, so a
// swapped index or a wrong end shows.
TEST(Metrics, CountersAddWhatTheEventsTell) {
  // The callback holds a reference to this variable, so it is declared before the metrics that
  // call it.
  std::size_t waiting = 3;
  Metrics metrics("9.9", [&waiting] { return waiting; });
  metrics.ConnectionStarted();
  metrics.ConnectionStarted();
  metrics.ConnectionStarted();
  metrics.Sent(10, 1000);
  metrics.Sent(5, 500);
  // Either end lowers the open count, 3 - 2 = 1, while the total stays at 3. Only the vanished one
  // counts as a peer given up.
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
  // Index 0 is MaxClients and index 1 is MaxClientsPerAddress, the order in which the exposition
  // writes the reasons too.
  EXPECT_EQ(values.refusals[0], 1);
  EXPECT_EQ(values.refusals[1], 2);
  EXPECT_EQ(values.failedLogins, 1);
  EXPECT_EQ(values.checksWaiting, 3);
  // The number of waiting checks is not a counter: each Read asks the callback again, so the new
  // value shows without any event. Metrics made without a callback report 0.
  waiting = 0;
  EXPECT_EQ(metrics.Read().checksWaiting, 0);
  EXPECT_EQ(Metrics("1").Read().checksWaiting, 0);
}

// With three cameras, each counts its own events and the process's totals count them all; an
// event without a camera, or of a camera beyond the count, goes to the totals alone, and a
// camera is shown once it listens.
TEST(Metrics, EachOfSeveralCamerasCountsItsOwn) {
  // The empty braces stand for no callback; the 3 is the number of cameras.
  Metrics metrics("9.9", {}, 3);
  EXPECT_TRUE(metrics.Read().cameras.empty());
  metrics.Listening(1, 8081);
  metrics.Listening(2, 8082);
  metrics.ConnectionStarted(1);
  metrics.ConnectionStarted(2);
  metrics.ConnectionStarted(2);
  // This start and the next one reach the totals alone, which gives 5 starts and, after one end, 4
  // open, although the two listening cameras account for only 2 of those.
  metrics.ConnectionStarted(std::nullopt);
  metrics.ConnectionStarted(4);
  metrics.Sent(10, 1000, 1);
  metrics.Sent(7, 700, 2);
  metrics.Sent(1, 100, 2);
  // Camera numbers start at 1, so 0 belongs to none. Its 5 frames and 50 bytes still count in the
  // totals: 10 + 7 + 1 + 5 = 23 frames and 1000 + 700 + 100 + 50 = 1850 bytes.
  metrics.Sent(5, 50, 0);
  metrics.ConnectionEnded(ConnectionEnd::Vanished, 2);
  metrics.Refused(Refusal::MaxClientsPerAddress, 1);
  metrics.Refused(Refusal::MaxClients, 2);
  // Camera 3 does not listen yet. Its refusal goes into the totals at once, making 2 for
  // MaxClients, and is kept for the moment the camera appears.
  metrics.Refused(Refusal::MaxClients, 3);
  metrics.LoginFailed(2);
  metrics.LoginFailed(std::nullopt);

  MetricsSnapshot values = metrics.Read();
  EXPECT_EQ(values.connectionsOpen, 4);
  EXPECT_EQ(values.connectionsTotal, 5);
  EXPECT_EQ(values.framesSent, 23);
  EXPECT_EQ(values.bytesSent, 1850);
  EXPECT_EQ(values.peersGivenUp, 1);
  EXPECT_EQ(values.refusals[0], 2);
  EXPECT_EQ(values.refusals[1], 1);
  EXPECT_EQ(values.failedLogins, 2);
  // The rows below are filled by position, so the order of these fields matters; the two refusal
  // counts follow the order of the refusals array.
  struct Expected {
    int number;
    std::uint16_t port;
    std::int64_t open, total, frames, bytes, maxClients, perAddress, failedLogins;
  };
  // Camera 2 started twice and ended once, so it has 1 open of 2, with 7 + 1 = 8 frames and 700 +
  // 100 = 800 bytes. Camera 3 is absent, although it has a refusal.
  const std::vector<Expected> cameras = {{1, 8081, 1, 1, 10, 1000, 0, 1, 0},
                                         {2, 8082, 1, 2, 8, 800, 1, 0, 1}};
  // This has to stop the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(values.cameras.size(), cameras.size());
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const Expected& e = cameras[i];
    const CameraSnapshot& c = values.cameras[i];
    EXPECT_EQ(c.number, e.number);
    EXPECT_EQ(c.port, e.port) << e.number;
    EXPECT_EQ(c.connectionsOpen, e.open) << e.number;
    EXPECT_EQ(c.connectionsTotal, e.total) << e.number;
    EXPECT_EQ(c.framesSent, e.frames) << e.number;
    EXPECT_EQ(c.bytesSent, e.bytes) << e.number;
    EXPECT_EQ(c.refusals[0], e.maxClients) << e.number;
    EXPECT_EQ(c.refusals[1], e.perAddress) << e.number;
    EXPECT_EQ(c.failedLogins, e.failedLogins) << e.number;
  }

  // The third camera listens last; its refusal, counted before, is there.
  metrics.Listening(3, 8083);
  // A snapshot does not follow the counters, so it has to be read again to see the third camera.
  values = metrics.Read();
  ASSERT_EQ(values.cameras.size(), 3U);
  EXPECT_EQ(values.cameras[2].number, 3);
  EXPECT_EQ(values.cameras[2].port, 8083);
  EXPECT_EQ(values.cameras[2].refusals[0], 1);
  // The start told for camera 4 was not charged to the last camera in its place.
  EXPECT_EQ(values.cameras[2].connectionsTotal, 0);
}

// One camera, told by number or not, keeps no counts of its own: its exposition is the one of
// a program that knows nothing of cameras.
TEST(Metrics, OneCameraShowsTheTotalsAlone) {
  // The first is made without a camera count, the second with a count of one; both then get the
  // same events, told for camera 1.
  Metrics plain("9.9");
  Metrics one("9.9", {}, 1);
  one.Listening(1, 8080);
  for (Metrics* metrics : {&plain, &one}) {
    metrics->ConnectionStarted(1);
    metrics->Sent(3, 300, 1);
    metrics->Refused(Refusal::MaxClients, 1);
    metrics->LoginFailed(1);
    metrics->ConnectionEnded(ConnectionEnd::Closed, 1);
  }
  // Even after Listening the list stays empty when there is a single camera, and that keeps the
  // exposition free of the camera families.
  EXPECT_TRUE(one.Read().cameras.empty());
  EXPECT_EQ(one.Read().connectionsTotal, 1);
  EXPECT_EQ(MetricsExposition(one.Read()), MetricsExposition(plain.Read()));
  // The search is for the bare word, so a HELP text that mentions a camera would fail as well as a
  // sample.
  EXPECT_EQ(MetricsExposition(one.Read()).find("camera"), std::string::npos);
}

// Under --fault each connection's faults are counted at its end, by kind; without it the
// exposition has no such family.
// RTSP sessions are counted by transport, apart from the HTTP connections, and shown only when
// asked for; a session's faults and a vanished viewer count as a connection's do.
TEST(Metrics, RtspSessionsAreCountedByTransportOnlyWhenAsked) {
  // The RTSP and fault counts are switched on separately, and both are needed here because a
  // session is ended with a fault.
  Metrics rtsp("9.9", {}, 1, FaultCounts::On, RtspCounts::On);
  rtsp.SessionStarted(Transport::RtspTcp);
  rtsp.SessionSent(Transport::RtspTcp, 25, 1000);
  rtsp.SessionSent(Transport::RtspTcp, 5, 200);
  rtsp.SessionStarted(Transport::RtspUdp);
  rtsp.SessionSent(Transport::RtspUdp, 3, 30);
  rtsp.SessionStarted(Transport::RtspUdp);
  rtsp.SessionEnded(Transport::RtspUdp, ConnectionEnd::Vanished, "stall");
  const MetricsSnapshot values = rtsp.Read();
  // The sessions are optional and are dereferenced just below, so the test must stop here if they
  // are absent.
  ASSERT_TRUE(values.rtspSessions);
  // UDP is at index 0 and TCP at index 1. UDP had two starts and one end, hence 1 open of 2; TCP
  // had none ended and sent 25 + 5 = 30 frames and 1000 + 200 = 1200 bytes.
  const SessionSnapshot& udp = values.rtspSessions->at(0);
  const SessionSnapshot& tcp = values.rtspSessions->at(1);
  EXPECT_EQ(std::make_tuple(udp.open, udp.total, udp.framesSent, udp.bytesSent),
            std::make_tuple(1, 2, 3, 30));
  EXPECT_EQ(std::make_tuple(tcp.open, tcp.total, tcp.framesSent, tcp.bytesSent),
            std::make_tuple(1, 1, 30, 1200));
  // Sessions leave the HTTP counters at zero, but share two others with them: the peers given up
  // and the connections by fault.
  EXPECT_EQ(values.connectionsOpen, 0);
  EXPECT_EQ(values.connectionsTotal, 0);
  EXPECT_EQ(values.framesSent, 0);
  EXPECT_EQ(values.peersGivenUp, 1);
  EXPECT_EQ(values.faultConnections->at(static_cast<std::size_t>(FaultKind::Stall)), 1);
  const std::string exposition = MetricsExposition(values);
  // The three lines are searched for as one string, which also fixes their order and shows that no
  // other line comes between them.
  EXPECT_NE(exposition.find("# TYPE zembroview_rtsp_sessions_open gauge\n"
                            "zembroview_rtsp_sessions_open{transport=\"udp\"} 1\n"
                            "zembroview_rtsp_sessions_open{transport=\"tcp\"} 1\n"),
            std::string::npos)
      << exposition;
  EXPECT_NE(exposition.find("zembroview_rtsp_sessions_total{transport=\"udp\"} 2\n"),
            std::string::npos);
  EXPECT_NE(exposition.find("zembroview_rtsp_frames_sent_total{transport=\"tcp\"} 30\n"),
            std::string::npos);
  EXPECT_NE(exposition.find("zembroview_rtsp_bytes_sent_total{transport=\"tcp\"} 1200\n"),
            std::string::npos);
  // Without the switch the snapshot has no sessions at all, rather than sessions with zeros, and
  // the exposition does not even name the family.
  EXPECT_FALSE(Metrics("9.9").Read().rtspSessions);
  EXPECT_EQ(MetricsExposition(Metrics("9.9").Read()).find("rtsp"), std::string::npos);
}

// ConnectionEnded takes the faults as names separated by commas and adds one to each kind named. A
// connection with two faults counts under both, so the kinds can add up to more than the
// connections: "drop,corrupt" and then "corrupt" give drop 1 and corrupt 2.
TEST(Metrics, FaultsAreCountedByKindOnlyWhenAsked) {
  Metrics faulty("9.9", {}, 1, FaultCounts::On);
  Metrics plain("9.9");
  for (Metrics* metrics : {&faulty, &plain}) {
    metrics->ConnectionStarted();
    metrics->ConnectionEnded(ConnectionEnd::Closed, std::nullopt, "drop,corrupt");
    metrics->ConnectionStarted();
    metrics->ConnectionEnded(ConnectionEnd::Reset, std::nullopt, "corrupt");
    metrics->ConnectionStarted();
    metrics->ConnectionEnded(ConnectionEnd::Closed, std::nullopt, "");
    // A name no kind has is passed over.
    metrics->ConnectionStarted();
    // The unknown name and the empty one between the commas are skipped without ending the scan,
    // so late-head after them still counts.
    metrics->ConnectionEnded(ConnectionEnd::Closed, std::nullopt, "nonsense,,late-head");
  }
  const MetricsSnapshot values = faulty.Read();
  ASSERT_TRUE(values.faultConnections);
  // The array starts at zero and is compared whole, so a count under a kind that was never named
  // fails too.
  std::array<std::int64_t, kFaultKindCount> expected{};
  expected.at(static_cast<std::size_t>(FaultKind::Drop)) = 1;
  expected.at(static_cast<std::size_t>(FaultKind::Corrupt)) = 2;
  expected.at(static_cast<std::size_t>(FaultKind::LateHead)) = 1;
  EXPECT_EQ(*values.faultConnections, expected);
  EXPECT_EQ(values.connectionsOpen, 0);
  const std::string exposition = MetricsExposition(values);
  // A kind that never occurred still has its sample, at 0. The reset here is a fault that was
  // injected, not the way a connection ended: the second connection ended with
  // ConnectionEnd::Reset, yet this stays 0.
  EXPECT_NE(exposition.find("# TYPE zembroview_fault_connections_total counter\n"
                            "zembroview_fault_connections_total{fault=\"drop\"} 1\n"
                            "zembroview_fault_connections_total{fault=\"reset\"} 0\n"),
            std::string::npos)
      << exposition;
  EXPECT_NE(exposition.find("zembroview_fault_connections_total{fault=\"corrupt\"} 2\n"),
            std::string::npos);
  EXPECT_NE(exposition.find("zembroview_fault_connections_total{fault=\"late-head\"} 1\n"),
            std::string::npos);
  // The plain metrics were given the same fault names and must have dropped them.
  EXPECT_FALSE(plain.Read().faultConnections);
  EXPECT_EQ(MetricsExposition(plain.Read()).find("fault"), std::string::npos);
}

// The buckets' bounds are those of the exposition's le labels, from 0.005 to 5 seconds, and each
// bound belongs to its own bucket: 5000 microseconds fall in bucket 0 and 5001 in bucket 1. 99000
// is within 0.1 s, bucket 4, and 1000000 is exactly 1 s, bucket 7. One microsecond past 5 s is
// beyond them all.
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
    // Each case has its own Metrics, so the counts and the sum are those of one latency alone.
    Metrics metrics("1");
    metrics.FirstFrameSent(c.latency);
    const MetricsSnapshot values = metrics.Read();
    for (std::size_t i = 0; i < kFirstFrameBucketCount; ++i) {
      // A bucket counts only its own latencies here; adding them up is left to the exposition. An
      // empty optional equals no index, so for a latency beyond the last bound every bucket must
      // be 0.
      EXPECT_EQ(values.firstFrameBuckets[i], c.bucket == i ? 1 : 0) << c.latency.count();
    }
    EXPECT_EQ(values.firstFrameBeyond, c.bucket ? 0 : 1) << c.latency.count();
    // The sum takes in every latency, the one beyond the last bound too, and is in seconds.
    EXPECT_DOUBLE_EQ(values.firstFrameSumSeconds, duration<double>(c.latency).count());
  }
}

TEST(MetricsExposition, IsExactlyTheFormatsText) {
  // The snapshot is filled by hand, so this checks the text alone. Cameras, RTSP sessions and
  // faults are left unset, and so their families must not appear.
  MetricsSnapshot values;
  values.version = "1.2.3";
  values.connectionsOpen = 2;
  values.connectionsTotal = 17;
  values.framesSent = 4000;
  values.bytesSent = 90000000;
  // The exposition's buckets are cumulative: 1, then 1 + 2 = 3 up to the 2.5 s bound, then 3 + 1 =
  // 4 at 5 s. The one beyond is seen only in +Inf, 4 + 1 = 5, which must equal the histogram's
  // count.
  values.firstFrameBuckets = {1, 2, 0, 0, 0, 0, 0, 0, 0, 1};
  values.firstFrameBeyond = 1;
  values.firstFrameSumSeconds = 9.5;
  values.refusals = {4, 5};
  values.failedLogins = 6;
  values.peersGivenUp = 7;
  values.checksWaiting = 8;
  // The comparison is exact, so the order of the families, the wording of each HELP and the form
  // of the numbers are all fixed here: 90000000 has no exponent, and the bound of one second is
  // "1", not "1.0". A new family without a switch of its own means a change to this text.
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

// Several cameras add families of their own after the process's, which stay as they were:
// HELP and TYPE once per family, then one sample per camera (per camera and reason for the
// refusals), each camera named by its number and port.
TEST(MetricsExposition, CamerasFollowTheTotalsInFamiliesOfTheirOwn) {
  MetricsSnapshot values;
  values.version = "1.2.3";
  values.connectionsTotal = 9;
  // This is taken before the cameras are added, so that the last check can require the same text
  // in front of theirs. The totals are therefore printed as the snapshot holds them, not summed
  // from the cameras.
  const std::string totals = MetricsExposition(values);
  CameraSnapshot first;
  first.number = 1;
  first.port = 8081;
  first.connectionsOpen = 2;
  first.connectionsTotal = 5;
  first.framesSent = 400;
  first.bytesSent = 9000000;
  first.refusals = {3, 4};
  first.failedLogins = 6;
  // Number 2 is skipped, so the label has to come from the camera's number and not from its place
  // in the list. The fields left unset must still give samples, at 0.
  CameraSnapshot third;
  third.number = 3;
  third.port = 40000;
  third.connectionsTotal = 4;
  values.cameras = {first, third};
  const std::string expected =
      "# HELP zembroview_camera_connections_open Connections being served now, by camera.\n"
      "# TYPE zembroview_camera_connections_open gauge\n"
      "zembroview_camera_connections_open{camera=\"1\",port=\"8081\"} 2\n"
      "zembroview_camera_connections_open{camera=\"3\",port=\"40000\"} 0\n"
      "# HELP zembroview_camera_connections_total Connections served since the start, by "
      "camera.\n"
      "# TYPE zembroview_camera_connections_total counter\n"
      "zembroview_camera_connections_total{camera=\"1\",port=\"8081\"} 5\n"
      "zembroview_camera_connections_total{camera=\"3\",port=\"40000\"} 4\n"
      "# HELP zembroview_camera_frames_sent_total JPEG frames handed to the connections' "
      "sockets, by camera.\n"
      "# TYPE zembroview_camera_frames_sent_total counter\n"
      "zembroview_camera_frames_sent_total{camera=\"1\",port=\"8081\"} 400\n"
      "zembroview_camera_frames_sent_total{camera=\"3\",port=\"40000\"} 0\n"
      "# HELP zembroview_camera_bytes_sent_total Bytes handed to the connections' sockets, heads "
      "included, by camera.\n"
      "# TYPE zembroview_camera_bytes_sent_total counter\n"
      "zembroview_camera_bytes_sent_total{camera=\"1\",port=\"8081\"} 9000000\n"
      "zembroview_camera_bytes_sent_total{camera=\"3\",port=\"40000\"} 0\n"
      "# HELP zembroview_camera_refusals_total Connections refused before any worker took them, "
      "by camera and reason.\n"
      "# TYPE zembroview_camera_refusals_total counter\n"
      "zembroview_camera_refusals_total{camera=\"1\",port=\"8081\",reason=\"max_clients\"} 3\n"
      "zembroview_camera_refusals_total{camera=\"1\",port=\"8081\",reason=\"max_clients_per_"
      "address\"} 4\n"
      "zembroview_camera_refusals_total{camera=\"3\",port=\"40000\",reason=\"max_clients\"} 0\n"
      "zembroview_camera_refusals_total{camera=\"3\",port=\"40000\",reason=\"max_clients_per_"
      "address\"} 0\n"
      "# HELP zembroview_camera_failed_logins_total Credentials given and refused, by camera.\n"
      "# TYPE zembroview_camera_failed_logins_total counter\n"
      "zembroview_camera_failed_logins_total{camera=\"1\",port=\"8081\"} 6\n"
      "zembroview_camera_failed_logins_total{camera=\"3\",port=\"40000\"} 0\n";
  EXPECT_EQ(MetricsExposition(values), totals + expected);
}

// A backslash, a quote and a newline are the characters that Prometheus's text format escapes in a
// label value. The result has no quotes around it, unlike that of the log's JsonString. An
// unescaped newline would split the sample in two.
TEST(MetricsExposition, LabelValuesAreEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1.0.0", "1.0.0"}, {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"}, {"a\nb", "a\\nb"}};
  for (const auto& [text, escaped] : cases) EXPECT_EQ(LabelValue(text), escaped) << text;
}

// The target and the path are the same because none of these requests has a query. The minor
// version is always 1; only the major one is varied.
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
  // This ends with the blank line that closes the head, so it has to be the last header of every
  // answer, with only the body after it.
  const std::string close = "Connection: close\r\n\r\n";
  const std::string plain = "Content-Type: text/plain; charset=utf-8\r\n";
  // The lengths count the final newline: "Not Found" and its newline are 10 bytes. HEAD announces
  // the 4 bytes that GET would send, but sends none. A request that did not complete comes with an
  // empty head and is answered by its end alone, and one whose peer closed gets an empty string,
  // so nothing at all is sent.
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
    // The "m 1" line stands for the exposition. It is offered to every case, so an error that let
    // it through would fail.
    EXPECT_EQ(MetricsResponse(c.end, c.head, "m 1\n"), c.expected) << c.name;
  }
}

TEST(RefusalThrottle, OneLinePerReasonPerIntervalWithTheCountLeftOut) {
  // The throttle is told the time on each call, so the test needs no sleeping. Starting at the
  // clock's zero also shows that the first refusal passes at that instant, and is not taken for
  // one that follows a line logged at time zero.
  const steady_clock::time_point start{};
  RefusalThrottle throttle(seconds{10});
  struct Step {
    seconds at;
    Refusal reason;
    std::optional<std::int64_t> logged;  // nothing: left out
  };
  // Each reason has its own interval, which runs from its last logged line. MaxClients is logged
  // at 0, left out at 1 and 9, and logged at 10 with the 2 it left out; exactly ten seconds is
  // enough, and the refusals left out did not prolong the wait. The other reason is logged at 2,
  // so 11 is still too early and 12 passes with 1. At 40 the count is back to 0.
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
  // The steps share one throttle and depend on those before them, so their order matters. A result
  // of 0 means that the line is logged with nothing left out before it; an empty one means that it
  // is not logged.
  for (const Step& step : steps) {
    EXPECT_EQ(throttle.Admit(step.reason, start + step.at), step.logged) << step.at.count();
  }
}

}  // namespace
}  // namespace zv
