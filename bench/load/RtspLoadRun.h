// One run of the RTSP load client: a GStreamer pipeline for each session,
//   rtspsrc location=URL protocols=tcp latency=0 ! rtpjpegdepay ! appsink sync=false
// all set playing at once. The depayloaded frames are handed to the client on each session's
// own streaming thread, which counts them, reads the clock drawn on every Kth one (decoding only
// the top band of the frame) and, by a probe on the depayloader's input, follows the RTP
// packets' sequence numbers. The calling thread samples the server and this process at the
// measured window's start and end, and watches the pipelines for errors.
#pragma once

#include <memory>

#include "bench/load/RtspLoadOptions.h"
#include "bench/load/RtspLoadResults.h"

namespace zv::load {

class RtspLoadRun {
 public:
  // Makes every session's pipeline, not yet playing. GStreamer must have been initialised.
  // Throws zv::Exception if a pipeline cannot be made (an element missing), or the clock reader
  // cannot be made.
  explicit RtspLoadRun(const RtspLoadOptions& options);
  ~RtspLoadRun();
  RtspLoadRun(const RtspLoadRun&) = delete;
  RtspLoadRun& operator=(const RtspLoadRun&) = delete;

  // Plays every session for the warm-up and the window, then stops them all (each sends its
  // TEARDOWN).
  RtspLoadResults Run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zv::load
