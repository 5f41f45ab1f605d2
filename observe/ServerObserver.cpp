#include "observe/ServerObserver.h"

namespace zv {

ServerObserver::ServerObserver(std::unique_ptr<EventLog> log, std::shared_ptr<Metrics> metrics)
    : log_(std::move(log)), metrics_(std::move(metrics)) {}

void ServerObserver::ConnectionStarted(const Endpoint& /*peer*/) {
  if (metrics_) metrics_->ConnectionStarted();
}

void ServerObserver::ConnectionEnded(const ConnectionSummary& summary) {
  if (metrics_) metrics_->ConnectionEnded(summary.end);
  if (log_) log_->ConnectionEnded(summary);
}

void ServerObserver::ConnectionRefused(const Endpoint& peer, Refusal reason) {
  if (metrics_) metrics_->Refused(reason);
  if (log_) log_->ConnectionRefused(peer, reason);
}

void ServerObserver::LoginFailed(const Endpoint& peer, std::string_view user) {
  if (metrics_) metrics_->LoginFailed();
  if (log_) log_->LoginFailed(peer, user);
}

void ServerObserver::FirstFrameSent(std::chrono::steady_clock::duration latency) {
  if (metrics_) metrics_->FirstFrameSent(latency);
}

void ServerObserver::Sent(std::int64_t frames, std::int64_t bytes) {
  if (metrics_) metrics_->Sent(frames, bytes);
}

}  // namespace zv
