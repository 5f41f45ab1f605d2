// What a run of the RTSP load client measured, before it is summed up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/load/ProcessSample.h"

namespace zv::load {

struct RtspSessionResult {
  // From the moment the session's pipeline was set playing to its first frame out of the
  // depayloader; nothing if no frame came.
  std::optional<double> firstFrameMs;
  // Frames out of the depayloader, over the whole run and within the measured window.
  std::int64_t frames = 0;
  std::int64_t framesInWindow = 0;
  std::uint64_t bytesInWindow = 0;
  // The frame ages of the frames in the window whose clock was read: from the clock drawn on the
  // frame to its arrival at the client, in milliseconds.
  std::vector<std::int32_t> agesMs;
  // Clocks of frames in the window that could not be read, and clocks read that were lower than
  // the one read before them in this session: a frame out of order.
  std::int64_t clocksUnreadable = 0;
  std::int64_t clocksBackwards = 0;
  // The RTP packets the depayloader did not get, by the gaps in their sequence numbers, and those
  // that came after a later one, over the whole run. Over TCP neither should happen.
  std::int64_t packetsLost = 0;
  std::int64_t packetsOutOfOrder = 0;
  // The first error or end of stream the session's pipeline reported; empty if none.
  std::string error;

  [[nodiscard]] bool Connected() const { return firstFrameMs.has_value(); }
};

struct RtspLoadResults {
  std::vector<RtspSessionResult> sessions;
  // The measured window, as long as it really was between its two samples.
  double windowSeconds = 0.0;
  // The server before any session started, and at the window's start and end.
  std::optional<ProcessSample> serverIdle;
  std::optional<ProcessSample> serverStart;
  std::optional<ProcessSample> serverEnd;
  // This process's processor time over the window, and its resident memory at the window's end.
  double clientCpuSeconds = 0.0;
  std::int64_t clientResidentKiB = 0;

  // A session without a frame, or one that reported an error or ended.
  [[nodiscard]] bool Failed() const {
    for (const RtspSessionResult& session : sessions) {
      if (!session.Connected() || !session.error.empty()) return true;
    }
    return false;
  }
};

}  // namespace zv::load
