// The metrics' values at one moment, as plain numbers: what the exposition is written from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "fault/FaultSpec.h"

namespace zv {

inline constexpr std::size_t kFirstFrameBucketCount = std::size(kFirstFrameBucketsSeconds);

// One camera's own counts, when there are several; the process's totals hold them all too.
struct CameraSnapshot {
  int number = 0;
  std::uint16_t port = 0;
  std::int64_t connectionsOpen = 0;
  std::int64_t connectionsTotal = 0;
  std::int64_t framesSent = 0;
  std::int64_t bytesSent = 0;
  // By Refusal, as in MetricsSnapshot.
  std::array<std::int64_t, 2> refusals{};
  std::int64_t failedLogins = 0;
};

// The RTSP sessions of one transport.
struct SessionSnapshot {
  std::int64_t open = 0;
  std::int64_t total = 0;
  std::int64_t framesSent = 0;
  std::int64_t bytesSent = 0;
};

struct MetricsSnapshot {
  std::string version;
  std::int64_t connectionsOpen = 0;
  std::int64_t connectionsTotal = 0;
  std::int64_t framesSent = 0;
  std::int64_t bytesSent = 0;
  // The first frames' latencies counted in the bucket of the least bound they do not pass, and
  // beyond the last bound; not yet added up as the exposition shows them.
  std::array<std::int64_t, kFirstFrameBucketCount> firstFrameBuckets{};
  std::int64_t firstFrameBeyond = 0;
  double firstFrameSumSeconds = 0;
  // By Refusal: MaxClients, MaxClientsPerAddress.
  std::array<std::int64_t, 2> refusals{};
  std::int64_t failedLogins = 0;
  std::int64_t peersGivenUp = 0;
  std::int64_t checksWaiting = 0;
  // Under --fault, the connections given each kind of fault, by FaultKind; nothing without it.
  std::optional<std::array<std::int64_t, kFaultKindCount>> faultConnections;
  // Under --rtsp-port, the RTSP sessions by transport: UDP, then TCP; nothing without it.
  std::optional<std::array<SessionSnapshot, 2>> rtspSessions;
  // Each camera that listens, in order of number; none with a single camera, whose counts are
  // the process's.
  std::vector<CameraSnapshot> cameras;
};

}  // namespace zv
