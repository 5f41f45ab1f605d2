// What feeds one RTSP session's media: the card's frames, made by the same CardFrames as an HTTP
// stream's (numbered from 1, with the session's own rate), handed to the media's appsrc when it
// asks for data, each once it is due on the session's schedule and stamped with the pipeline's
// clock at the moment it is drawn. The appsrc owns the feed and frees it with itself.
#pragma once

#include <chrono>
#include <optional>

#include <gst/app/gstappsrc.h>

#include "rtsp/RtspOptions.h"
#include "server/CardFrames.h"
#include "server/FrameSchedule.h"

namespace zv {

class RtspCardFeed {
 public:
  // Makes a feed for `appsrc` and hands it to the appsrc, which frees it with itself.
  static void Attach(GstAppSrc* appsrc, const RtspOptions& options);

  RtspCardFeed(const RtspCardFeed&) = delete;
  RtspCardFeed& operator=(const RtspCardFeed&) = delete;

 private:
  RtspCardFeed(GstAppSrc* appsrc, const RtspOptions& options);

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
};

}  // namespace zv
