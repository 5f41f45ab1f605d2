#include "rtsp/RtspCardFeed.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include <gst/base/gstbasesrc.h>

#include "core/Constants.h"
#include "fault/DamagedPart.h"

namespace zv {

namespace {
constexpr const char* kReportKey = "zv-session-report";
}  // namespace

RtspCardFeed::RtspCardFeed(GstAppSrc* appsrc, const RtspOptions& options, ConnectionFaults faults,
                           std::unique_ptr<RtspSessionReport> report)
    : appsrc_(appsrc), options_(options), faults_(std::move(faults)), report_(std::move(report)) {}

RtspSessionReport* RtspCardFeed::ReportOf(GstAppSrc* appsrc) {
  return static_cast<RtspSessionReport*>(g_object_get_data(G_OBJECT(appsrc), kReportKey));
}

void RtspCardFeed::Attach(GstAppSrc* appsrc, const RtspOptions& options, ConnectionFaults faults,
                          std::unique_ptr<RtspSessionReport> report) {
  // Owned by the feed, which the appsrc frees with itself: the pointer lives as long as it.
  if (report) g_object_set_data(G_OBJECT(appsrc), kReportKey, report.get());
  auto* feed = new RtspCardFeed(appsrc, options, std::move(faults), std::move(report));
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc*, guint, gpointer data) {
    static_cast<RtspCardFeed*>(data)->NeedData();
  };
  gst_app_src_set_callbacks(appsrc, &callbacks, feed,
                            [](gpointer data) { delete static_cast<RtspCardFeed*>(data); });
}

bool RtspCardFeed::WaitUntil(FrameSchedule::Clock::time_point due) const {
  GstPad* pad = GST_BASE_SRC_PAD(appsrc_);
  for (;;) {
    const auto now = FrameSchedule::Clock::now();
    if (now >= due) return true;
    GST_OBJECT_LOCK(pad);
    const bool flushing = GST_PAD_IS_FLUSHING(pad);
    GST_OBJECT_UNLOCK(pad);
    if (flushing) return false;
    std::this_thread::sleep_for(
        std::min<FrameSchedule::Clock::duration>(due - now, kRtspFrameWaitSlice));
  }
}

GstClockTime RtspCardFeed::RunningTimeNow() const {
  auto* element = GST_ELEMENT(appsrc_);
  GstClock* clock = gst_element_get_clock(element);
  if (clock == nullptr) return GST_CLOCK_TIME_NONE;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(element);
  return now >= base ? now - base : 0;
}

void RtspCardFeed::NeedData() {
  if (!frames_) {
    const auto start = FrameSchedule::Clock::now();
    frames_.emplace(options_.format, options_.label, start);
    schedule_.emplace(options_.framesPerSecond, start);
  }
  if (!WaitUntil(schedule_->NextFrameDue(FrameSchedule::Clock::now()))) return;
  ++part_;
  PartPlan plan;
  if (faults_.Any()) {
    const auto now = FrameSchedule::Clock::now();
    plan = faults_.BeforePart(part_, now);
    if (plan.delay.count() > 0 && !WaitUntil(now + plan.delay)) return;
  }
  try {
    // The RTP time stamp is the moment the frame is drawn, as the card's clock shows it; a
    // frame sent again is stamped when it goes again.
    const GstClockTime drawnAt = RunningTimeNow();
    if (!plan.repeat) frames_->Make(options_.tickMs());
    const TMemoryStream& jpeg = frames_->Jpeg();
    const DamagedPart part = DamagePart(plan, jpeg.Data(), jpeg.Size(), faults_.Random(), damaged_);
    frames_->Sent(part.bytes);
    if (report_) report_->FrameSent(static_cast<std::int64_t>(part.bytes));
    GstBuffer* buffer = gst_buffer_new_memdup(part.data, part.bytes);
    GST_BUFFER_PTS(buffer) = drawnAt;
    GST_BUFFER_DURATION(buffer) =
        static_cast<GstClockTime>(static_cast<double>(GST_SECOND) / options_.framesPerSecond);
    (void)gst_app_src_push_buffer(appsrc_, buffer);
  } catch (const std::exception& error) {
    // A frame that cannot be made ends this session's stream, and says why once; the other
    // sessions and the HTTP stream go on, as an HTTP worker's failure ends only its connection.
    std::fprintf(stderr, "RTSP session: %s\n", error.what());
    (void)gst_app_src_end_of_stream(appsrc_);
    return;
  }
  // Of what may come after a part, only a stall means anything here: an RTSP session has no
  // connection of its own to close.
  if (faults_.Any()) {
    const auto now = FrameSchedule::Clock::now();
    const AfterPart after = faults_.AfterPartSent(part_, now);
    if (after.stall.count() > 0) (void)WaitUntil(now + after.stall);
  }
}

}  // namespace zv
