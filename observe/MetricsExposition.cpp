/*
 * Renders one snapshot of counters as text by appending to a single string from top to bottom.
 * Each family starts with Family, which writes its HELP and TYPE lines, and goes on with Sample,
 * which writes one line per label set, so a family's samples stay together under its header as the
 * format requires. MetricsExposition writes the process's families first and adds the fault, RTSP
 * and camera ones only when the snapshot holds them. No state is kept between calls.
 */
#include "observe/MetricsExposition.h"

#include <charconv>
#include <cstddef>
#include <vector>

#include "observe/LogLines.h"
#include "server/ServerEvents.h"

namespace zv {
namespace {

// The shortest text that reads back as the same double ("0.005", "1", "2.5").
std::string Number(double value) {
  // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so 32
  // always suffice and the error code needs no check. std::to_chars ignores the locale, which
  // keeps the decimal point a point.
  char text[32];
  // No terminating zero is written, so the string's length has to come from result.ptr.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Call it once per family, before the family's samples. The help text goes out as it stands, so it
// must hold no newline or backslash.
void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// The labels are appended as given, so the caller supplies the braces and escapes the values. No
// timestamp follows the value, which leaves the scraper to use the time of its scrape. The name
// may differ from the family's, as a histogram's _bucket, _sum and _count do.
void Sample(std::string& out, std::string_view name, std::string_view labels,
            const std::string& value) {
  out += name;
  out += labels;
  out += ' ';
  out += value;
  out += '\n';
}

// The labels that name a camera: `{camera="3",port="8084"}`, or with one more label inside.
std::string CameraLabels(const CameraSnapshot& camera, std::string_view more = {}) {
  // Both values are plain digits, so they need no escaping.
  std::string labels = "{camera=\"" + std::to_string(camera.number) + "\",port=\"" +
                       std::to_string(camera.port) + '"';
  // The extra label comes as a finished name="value" pair without a comma. Camera 3 on port 8084
  // with reason="x" gives {camera="3",port="8084",reason="x"}.
  if (!more.empty()) {
    labels += ',';
    labels += more;
  }
  labels += '}';
  return labels;
}

// One family of the cameras' own: its HELP and TYPE once, then a sample for each camera.
template <typename Value>
void CameraFamily(std::string& out, const std::vector<CameraSnapshot>& cameras,
                  std::string_view name, std::string_view type, std::string_view help,
                  Value value) {
  // The header stands outside the loop because a family may have only one TYPE line, however many
  // cameras follow. The value callable picks the count out of each snapshot and must return a
  // number that std::to_string takes.
  Family(out, name, type, help);
  for (const CameraSnapshot& camera : cameras) {
    Sample(out, name, CameraLabels(camera), std::to_string(value(camera)));
  }
}

// The families of several cameras, apart from the process's totals: a sum over a family with
// and without a camera label would count everything twice.
void CameraFamilies(std::string& out, const std::vector<CameraSnapshot>& cameras) {
  CameraFamily(out, cameras, "zembroview_camera_connections_open", "gauge",
               "Connections being served now, by camera.",
               [](const CameraSnapshot& c) { return c.connectionsOpen; });
  CameraFamily(out, cameras, "zembroview_camera_connections_total", "counter",
               "Connections served since the start, by camera.",
               [](const CameraSnapshot& c) { return c.connectionsTotal; });
  CameraFamily(out, cameras, "zembroview_camera_frames_sent_total", "counter",
               "JPEG frames handed to the connections' sockets, by camera.",
               [](const CameraSnapshot& c) { return c.framesSent; });
  CameraFamily(out, cameras, "zembroview_camera_bytes_sent_total", "counter",
               "Bytes handed to the connections' sockets, heads included, by camera.",
               [](const CameraSnapshot& c) { return c.bytesSent; });
  const std::string_view refusals = "zembroview_camera_refusals_total";
  Family(out, refusals, "counter",
         "Connections refused before any worker took them, by camera and reason.");
  // CameraFamily writes one sample per camera, but here each camera has one per reason, so the
  // loops are written out: three cameras give six lines under one header.
  for (const CameraSnapshot& camera : cameras) {
    for (const Refusal reason : {Refusal::MaxClients, Refusal::MaxClientsPerAddress}) {
      // The reason's numeric value is the index into the array. A new reason needs a larger array
      // and a place in the list above; at() throws for an index past the end.
      Sample(out, refusals,
             CameraLabels(camera, "reason=\"" + std::string(RefusalName(reason)) + '"'),
             std::to_string(camera.refusals.at(static_cast<std::size_t>(reason))));
    }
  }
  CameraFamily(out, cameras, "zembroview_camera_failed_logins_total", "counter",
               "Credentials given and refused, by camera.",
               [](const CameraSnapshot& c) { return c.failedLogins; });
}

// The RTSP sessions' families, by transport; they are apart from the HTTP connections' own.
void RtspFamilies(std::string& out, const std::array<SessionSnapshot, 2>& sessions) {
  // The pointer to member says which count the family shows, so one lambda serves four families,
  // each with its header and then a UDP and a TCP sample.
  const auto family = [&](std::string_view name, std::string_view type, std::string_view help,
                          std::int64_t SessionSnapshot::*value) {
    Family(out, name, type, help);
    for (const Transport transport : {Transport::RtspUdp, Transport::RtspTcp}) {
      // RtspTransportIndex turns the transport into its slot of the two-element array, since the
      // transport's own value also has to cover HTTP.
      Sample(out, name, "{transport=\"" + std::string(TransportName(transport)) + "\"}",
             std::to_string(sessions.at(RtspTransportIndex(transport)).*value));
    }
  };
  family("zembroview_rtsp_sessions_open", "gauge", "RTSP sessions playing now, by transport.",
         &SessionSnapshot::open);
  family("zembroview_rtsp_sessions_total", "counter",
         "RTSP sessions played since the start, by transport.", &SessionSnapshot::total);
  family("zembroview_rtsp_frames_sent_total", "counter",
         "JPEG frames handed to RTSP sessions, by transport.", &SessionSnapshot::framesSent);
  family("zembroview_rtsp_bytes_sent_total", "counter",
         "JPEG bytes handed to RTSP sessions, by transport.", &SessionSnapshot::bytesSent);
}

}  // namespace

// Works in one pass over the input, so a backslash added before a quote is never escaped again.
// For example a"b\c becomes a\"b\\c. All other bytes, those of UTF-8 sequences among them, pass
// through unchanged.
std::string LabelValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MetricsExposition(const MetricsSnapshot& values) {
  std::string out;
  Family(out, "zembroview_build_info", "gauge", "The program's version, as a label; always 1.");
  // The version is free text, unlike the numeric labels, so it goes through LabelValue; a bare
  // quote in it would end the label early.
  Sample(out, "zembroview_build_info", "{version=\"" + LabelValue(values.version) + "\"}", "1");

  Family(out, "zembroview_connections_open", "gauge", "Connections being served now.");
  Sample(out, "zembroview_connections_open", "", std::to_string(values.connectionsOpen));
  Family(out, "zembroview_connections_total", "counter", "Connections served since the start.");
  Sample(out, "zembroview_connections_total", "", std::to_string(values.connectionsTotal));

  Family(out, "zembroview_frames_sent_total", "counter",
         "JPEG frames handed to the connections' sockets (streams and snapshots).");
  Sample(out, "zembroview_frames_sent_total", "", std::to_string(values.framesSent));
  Family(out, "zembroview_bytes_sent_total", "counter",
         "Bytes handed to the connections' sockets, heads included.");
  Sample(out, "zembroview_bytes_sent_total", "", std::to_string(values.bytesSent));

  const std::string_view latency = "zembroview_first_frame_seconds";
  Family(out, latency, "histogram", "Time from a stream's accept to its first frame sent.");
  // The snapshot counts each latency in one bucket only, while the format wants each bucket to
  // include all the lower ones. Buckets of 2, 0 and 3 with 1 beyond are written as 2, 2 and 5,
  // then 6 for +Inf. This relies on the bounds rising from one index to the next.
  std::int64_t cumulative = 0;
  for (std::size_t i = 0; i < kFirstFrameBucketCount; ++i) {
    cumulative += values.firstFrameBuckets.at(i);
    // The bound's text is part of the series' identity, so it must come out the same at every
    // scrape; Number gives 0.005 rather than 0.005000.
    Sample(out, "zembroview_first_frame_seconds_bucket",
           "{le=\"" + Number(kFirstFrameBucketsSeconds[i]) + "\"}", std::to_string(cumulative));
  }
  // Latencies past the last bound show up only here. The +Inf bucket and _count must be equal, so
  // both are written from this one total.
  cumulative += values.firstFrameBeyond;
  Sample(out, "zembroview_first_frame_seconds_bucket", "{le=\"+Inf\"}", std::to_string(cumulative));
  Sample(out, "zembroview_first_frame_seconds_sum", "", Number(values.firstFrameSumSeconds));
  Sample(out, "zembroview_first_frame_seconds_count", "", std::to_string(cumulative));

  Family(out, "zembroview_refusals_total", "counter",
         "Connections refused before any worker took them, by reason.");
  // A reason that has not occurred is still written, as 0, so its series exists from the first
  // scrape.
  for (const Refusal reason : {Refusal::MaxClients, Refusal::MaxClientsPerAddress}) {
    Sample(out, "zembroview_refusals_total",
           "{reason=\"" + std::string(RefusalName(reason)) + "\"}",
           std::to_string(values.refusals.at(static_cast<std::size_t>(reason))));
  }
  Family(out, "zembroview_failed_logins_total", "counter", "Credentials given and refused.");
  Sample(out, "zembroview_failed_logins_total", "", std::to_string(values.failedLogins));
  Family(out, "zembroview_peers_given_up_total", "counter",
         "Connections ended because their peer fell silent or could not be reached.");
  Sample(out, "zembroview_peers_given_up_total", "", std::to_string(values.peersGivenUp));
  Family(out, "zembroview_password_checks_waiting", "gauge",
         "Password checks waiting for their turn.");
  Sample(out, "zembroview_password_checks_waiting", "", std::to_string(values.checksWaiting));
  // An absent array leaves the whole family out, whereas a present one gives a sample for every
  // kind, zeros included.
  if (values.faultConnections) {
    const std::string_view faults = "zembroview_fault_connections_total";
    Family(out, faults, "counter", "Connections given each fault (--fault), counted at their end.");
    // The index is cast straight to FaultKind, so the kinds must be numbered from 0 without gaps
    // up to kFaultKindCount.
    for (std::size_t kind = 0; kind < kFaultKindCount; ++kind) {
      Sample(out, faults,
             "{fault=\"" + std::string(FaultName(static_cast<FaultKind>(kind))) + "\"}",
             std::to_string(values.faultConnections->at(kind)));
    }
  }
  if (values.rtspSessions) RtspFamilies(out, *values.rtspSessions);
  // Without this test an empty list would still write the HELP and TYPE lines of every camera
  // family.
  if (!values.cameras.empty()) CameraFamilies(out, values.cameras);
  return out;
}

}  // namespace zv
