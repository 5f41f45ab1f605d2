// What feeds one RTSP session's media: the card's frames, made by the same CardFrames as an HTTP
// stream's (numbered from 1, with the session's own rate), handed to the media's appsrc when it
// asks for data, each once it is due on the session's schedule and stamped with the pipeline's
// clock at the moment it is drawn. Under --fault it commits the faults that act on frames, as an
// HTTP stream does: a delay, the last frame again, a damaged copy, a stall after a frame. The
// appsrc owns the feed and frees it with itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gst/app/gstappsrc.h>

#include "fault/ConnectionFaults.h"
#include "rtsp/RtspOptions.h"
#include "rtsp/RtspSessionReport.h"
#include "server/CardFrames.h"
#include "server/FrameSchedule.h"

namespace zv {

class RtspCardFeed {
 public:
  // Makes a feed for `appsrc` and hands it to the appsrc, which frees it with itself. `faults`
  // are what this session is to commit to its frames; none by default.
  // `report`, when given, tells the session's start, frames and end to the camera's events; it
  // can be found from the appsrc (ReportOf) while the appsrc lives.
  static void Attach(GstAppSrc* appsrc, const RtspOptions& options, ConnectionFaults faults = {},
                     std::unique_ptr<RtspSessionReport> report = nullptr);
  // The report of the feed of `appsrc`; null if it has none.
  static RtspSessionReport* ReportOf(GstAppSrc* appsrc);

  RtspCardFeed(const RtspCardFeed&) = delete;
  RtspCardFeed& operator=(const RtspCardFeed&) = delete;

 private:
  RtspCardFeed(GstAppSrc* appsrc, const RtspOptions& options, ConnectionFaults faults,
               std::unique_ptr<RtspSessionReport> report);

  // On the appsrc's streaming thread: waits until the next frame is due, then makes and pushes
  // it.
  void NeedData();

  // Waits until `due`; false when the appsrc is being stopped meanwhile.
  [[nodiscard]] bool WaitUntil(FrameSchedule::Clock::time_point due) const;

  // The pipeline's running time now, or GST_CLOCK_TIME_NONE before the pipeline has a clock.
  [[nodiscard]] GstClockTime RunningTimeNow() const;

  // Not owned: the appsrc owns this feed.
  GstAppSrc* appsrc_;
  const RtspOptions options_;
  // Made with the first frame, which is when the session's stream starts: its rate and its
  // schedule count from there.
  std::optional<CardFrames> frames_;
  std::optional<FrameSchedule> schedule_;
  ConnectionFaults faults_;
  // The frames handed over so far, as the faults count parts.
  std::int64_t part_ = 0;
  // A frame's copy that a fault damages, so that the encoder's own file stays whole.
  std::vector<std::uint8_t> damaged_;
  std::unique_ptr<RtspSessionReport> report_;
};

}  // namespace zv
