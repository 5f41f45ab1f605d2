// The summary of a run of the RTSP load client: the sessions that connected, their frame rates
// over the measured window, their frame ages, lost packets, the server's processor time and
// memory (per session too) beside the client's own, as text for people or one line of JSON for
// scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/load/ReportText.h"
#include "bench/load/RtspLoadOptions.h"
#include "bench/load/RtspLoadResults.h"

namespace zv::load {

struct RtspLoadSummary {
  int sessions = 0;
  int connected = 0;
  // Sessions whose pipeline reported an error or the end of the stream.
  int failed = 0;
  std::int64_t framesInWindow = 0;
  // Every session's frames in the window over the window's length, sorted; a session that never
  // connected counts with 0.
  std::vector<double> sessionFps;
  std::optional<Spread> firstFrameMs;
  std::optional<Spread> frameAgeMs;
  std::int64_t agesMeasured = 0;
  std::int64_t clocksUnreadable = 0;
  std::int64_t clocksBackwards = 0;
  std::int64_t packetsLost = 0;
  std::int64_t packetsOutOfOrder = 0;
  std::uint64_t bytesInWindow = 0;
  // The server's processor time over the window, as a share of one core (100 = one core busy),
  // and per frame the sessions received in it.
  std::optional<double> serverCpuPercent;
  std::optional<double> serverCpuMsPerFrame;
  // (resident memory at the window's end - before the sessions started) / sessions connected.
  std::optional<double> serverResidentKiBPerSession;
  double clientCpuPercent = 0.0;
  // The first session error, with the session's number (from 0).
  std::string firstError;
};

RtspLoadSummary Summarise(const RtspLoadResults& results);

std::string TextReport(const RtspLoadOptions& options, const RtspLoadResults& results);
std::string JsonReport(const RtspLoadOptions& options, const RtspLoadResults& results);

}  // namespace zv::load
