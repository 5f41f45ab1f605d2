/*
 * Counts a session's frames and bytes, tells the events what was added since the last telling, and
 * gives the totals at the end. The streaming thread counts without a lock; startMutex_ covers what
 * Start writes.
 */
#include "rtsp/RtspSessionReport.h"

#include <utility>

#include "core/Constants.h"

namespace zv {

// Null events are replaced by a plain ServerEvents, so the other methods call it without a test.
RtspSessionReport::RtspSessionReport(std::shared_ptr<ServerEvents> events, const Endpoint& peer,
                                     std::string faults)
    : events_(events ? std::move(events) : std::make_shared<ServerEvents>()),
      peer_(peer),
      faults_(std::move(faults)) {}

RtspSessionReport::~RtspSessionReport() {
  const std::lock_guard lock(startMutex_);
  if (!started_) return;
  // The remainder goes first, so that the told counts add up to the summary's totals.
  if (untoldFrames_ != 0 || untoldBytes_ != 0) {
    events_->SessionSent(transport_, untoldFrames_, untoldBytes_);
  }
  ConnectionSummary summary;
  summary.peer = peer_;
  summary.frames = frames_;
  summary.bytes = bytes_;
  summary.duration = std::chrono::steady_clock::now() - startedAt_;
  summary.end = vanished_.load() ? ConnectionEnd::Vanished : ConnectionEnd::Closed;
  summary.faults = faults_;
  summary.transport = transport_;
  events_->ConnectionEnded(summary);
}

void RtspSessionReport::Start(Transport transport) {
  {
    const std::lock_guard lock(startMutex_);
    if (started_) return;
    started_ = true;
    transport_ = transport;
    startedAt_ = std::chrono::steady_clock::now();
  }
  // Told outside the lock, so that FrameSent need not wait for it.
  events_->SessionStarted(peer_, transport);
}

void RtspSessionReport::MarkVanished() { vanished_.store(true); }

void RtspSessionReport::FrameSent(std::int64_t bytes) {
  const auto now = std::chrono::steady_clock::now();
  ++frames_;
  bytes_ += bytes;
  ++untoldFrames_;
  untoldBytes_ += bytes;
  if (now - toldAt_ < kSentCountInterval) return;
  // One uncontended lock a second, to read what Start set.
  const std::lock_guard lock(startMutex_);
  // toldAt_ and the untold counts stay as they are: after 3 frames before Start, the next one
  // tells 4.
  if (!started_) return;
  toldAt_ = now;
  events_->SessionSent(transport_, untoldFrames_, untoldBytes_);
  untoldFrames_ = 0;
  untoldBytes_ = 0;
}

}  // namespace zv
