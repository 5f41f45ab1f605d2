// What a run of the load client measured, before it is summed up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/load/ProcessSample.h"

namespace zv::load {

struct LoadResults {
  double elapsedSeconds = 0.0;
  // Good frames each client received, over all of its connections.
  std::vector<std::int64_t> framesPerClient;
  std::int64_t connectionsOpened = 0;
  // From the start of a connection's connect to the last byte of its first part, one for each
  // connection that got that far.
  std::vector<double> firstFrameMs;
  // From the moment the clock on a frame was read by the server to the arrival of the frame's
  // last byte, for every frame whose clock was read.
  std::vector<std::int64_t> frameAgesMs;
  std::int64_t unreadableClocks = 0;
  // Clocks read, for ages or for the clock's steps.
  std::int64_t clocksRead = 0;
  // Over every connection, how far the server's clock moved from the first frame whose clock was
  // read to the last, and over how many frames: their quotient is its mean step per frame.
  std::int64_t clockStepMs = 0;
  std::int64_t clockStepFrames = 0;
  std::uint64_t bytes = 0;
  // Parts whose body is not a JPEG file, and streams that broke off at a malformed head.
  std::int64_t malformedParts = 0;
  // Connections that could not be made, or that ended or failed before the end of the run.
  std::int64_t connectionFailures = 0;
  std::string firstError;
  std::optional<ProcessSample> serverStart;
  std::optional<ProcessSample> serverEnd;
  double clientCpuSeconds = 0.0;

  [[nodiscard]] bool Failed() const { return malformedParts > 0 || connectionFailures > 0; }
};

}  // namespace zv::load
