/*
 * Passes server events on to the shared metrics and, for ended connections, refusals and failed
 * logins, to the log too. Either target may be null, so each is tested before use. Counts carry
 * the camera number alone, while log lines carry the Tag, which adds the port that Listening
 * stored; before that call the port reads 0.
 */
#include "observe/ServerObserver.h"

namespace zv {

ServerObserver::ServerObserver(std::shared_ptr<EventLog> log, std::shared_ptr<Metrics> metrics,
                               std::optional<int> cameraNumber)
    : log_(std::move(log)), metrics_(std::move(metrics)), cameraNumber_(cameraNumber) {}

std::optional<CameraTag> ServerObserver::Tag() const {
  if (!cameraNumber_) return std::nullopt;
  return CameraTag{*cameraNumber_, port_.load(std::memory_order_relaxed)};
}

void ServerObserver::Listening(std::uint16_t port) {
  port_.store(port, std::memory_order_relaxed);
  if (metrics_ && cameraNumber_) metrics_->Listening(*cameraNumber_, port);
}

void ServerObserver::ConnectionStarted(const Endpoint& /*peer*/) {
  if (metrics_) metrics_->ConnectionStarted(cameraNumber_);
}

void ServerObserver::ConnectionEnded(const ConnectionSummary& summary) {
  // RTSP sessions are counted by transport and HTTP connections by camera, so an ended one must go
  // to the side that counted its start. The log takes both kinds.
  if (metrics_ && summary.transport != Transport::Http) {
    metrics_->SessionEnded(summary.transport, summary.end, summary.faults);
  } else if (metrics_) {
    metrics_->ConnectionEnded(summary.end, cameraNumber_, summary.faults);
  }
  if (log_) log_->ConnectionEnded(summary, Tag());
}

void ServerObserver::ConnectionRefused(const Endpoint& peer, Refusal reason) {
  if (metrics_) metrics_->Refused(reason, cameraNumber_);
  if (log_) log_->ConnectionRefused(peer, reason, Tag());
}

void ServerObserver::LoginFailed(const Endpoint& peer, std::string_view user) {
  if (metrics_) metrics_->LoginFailed(cameraNumber_);
  if (log_) log_->LoginFailed(peer, user, Tag());
}

void ServerObserver::FirstFrameSent(std::chrono::steady_clock::duration latency) {
  // No camera number is passed, as the latency histogram exists only for the whole process.
  if (metrics_) metrics_->FirstFrameSent(latency);
}

void ServerObserver::Sent(std::int64_t frames, std::int64_t bytes) {
  if (metrics_) metrics_->Sent(frames, bytes, cameraNumber_);
}

void ServerObserver::SessionStarted(const Endpoint& /*peer*/, Transport transport) {
  if (metrics_) metrics_->SessionStarted(transport);
}

void ServerObserver::SessionSent(Transport transport, std::int64_t frames, std::int64_t bytes) {
  if (metrics_) metrics_->SessionSent(transport, frames, bytes);
}

}  // namespace zv
