// The summary of a run: frame rates, times to first frame, frame ages, bytes, the server's
// processor time and memory, and errors, as text for people or one line of JSON for scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/load/LoadOptions.h"
#include "bench/load/LoadResults.h"
#include "bench/load/ReportText.h"

namespace zv::load {

struct LoadSummary {
  std::int64_t frames = 0;
  double framesPerSecond = 0.0;
  std::vector<double> clientFps;  // sorted
  std::optional<Spread> firstFrameMs;
  std::int64_t connectionsWithoutFrame = 0;
  std::optional<Spread> frameAgeMs;
  // How far the server's clock moved per frame, on average over the frames whose clocks were
  // read; nothing if no connection had two of them read.
  std::optional<double> clockStepMsPerFrame;
  std::optional<double> serverCpuSeconds;
  std::optional<double> serverFramesPerCpuSecond;
};

LoadSummary Summarise(const LoadResults& results);

std::string TextReport(const LoadOptions& options, const LoadResults& results);
std::string JsonReport(const LoadOptions& options, const LoadResults& results);

}  // namespace zv::load
