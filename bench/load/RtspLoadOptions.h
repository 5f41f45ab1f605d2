// What one run of the RTSP load client does, as its command line says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <variant>

#include "bench/load/LoadOptions.h"
#include "encoder/FrameFormat.h"

namespace zv::load {

struct RtspLoadOptions {
  // The server's RTSP port on 127.0.0.1: every session plays rtsp://127.0.0.1:PORT/.
  std::uint16_t port = 0;
  int sessions = 1;
  // The sessions start together; the first `warmupSeconds` (their RTSP exchanges and first
  // frames: a hundred sessions at once on two cores take up to some 2.5 s to all have one) are
  // not measured, the next `seconds` are.
  double warmupSeconds = 5.0;
  double seconds = 10.0;
  // The server process whose processor time and resident memory are sampled; 0 for none.
  pid_t serverPid = 0;
  // The size and quality the server makes its frames at: where the clock is read.
  FrameFormat frameFormat;
  // The clock drawn on every Kth frame of a session is read, K this; 0 reads none. For a hundred
  // sessions every fifth frame costs about 2 % of a core, every frame about 9 %.
  int ageEvery = 5;
  ReportFormat format = ReportFormat::Text;

  [[nodiscard]] std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port) + "/"; }
  [[nodiscard]] bool ReadsClocks() const { return ageEvery > 0; }
};

// The options, or the exit status to end with after --help or a usage error (CLI11 has printed
// the help or the error then).
std::variant<RtspLoadOptions, int> ParseRtspLoadOptions(int argc, char** argv);

}  // namespace zv::load
