#include "observe/EventLog.h"

#include <chrono>
#include <optional>

#include "core/Constants.h"
#include "observe/LogLines.h"

namespace zv {

EventLog::EventLog(LogFormat format, std::shared_ptr<LineSink> sink)
    : format_(format), sink_(std::move(sink)), throttle_(kRefusalLogInterval) {}

void EventLog::ConnectionEnded(const ConnectionSummary& summary) {
  sink_->Write(ConnectionLine(format_, std::chrono::system_clock::now(), summary));
}

void EventLog::LoginFailed(const Endpoint& peer, std::string_view user) {
  sink_->Write(LoginFailedLine(format_, std::chrono::system_clock::now(), peer, user));
}

void EventLog::ConnectionRefused(const Endpoint& peer, Refusal reason) {
  std::optional<std::int64_t> suppressed;
  {
    const std::lock_guard lock(throttleMutex_);
    suppressed = throttle_.Admit(reason, std::chrono::steady_clock::now());
  }
  if (!suppressed) return;
  sink_->Write(RefusalLine(format_, std::chrono::system_clock::now(), peer, reason, *suppressed));
}

}  // namespace zv
