/*
 * Stamps each event with the current system time, has LogLines render it and hands the finished
 * line to the sink. Ended connections and failed logins go straight through. A refusal first
 * passes its camera's throttle, which decides whether a line is written and gives the count of
 * those left out.
 */
#include "observe/EventLog.h"

#include <chrono>

#include "core/Constants.h"
#include "observe/LogLines.h"

namespace zv {

EventLog::EventLog(LogFormat format, std::shared_ptr<LineSink> sink)
    : format_(format), sink_(std::move(sink)) {}

void EventLog::ConnectionEnded(const ConnectionSummary& summary, std::optional<CameraTag> camera) {
  sink_->Write(ConnectionLine(format_, std::chrono::system_clock::now(), summary, camera));
}

void EventLog::LoginFailed(const Endpoint& peer, std::string_view user,
                           std::optional<CameraTag> camera) {
  sink_->Write(LoginFailedLine(format_, std::chrono::system_clock::now(), peer, user, camera));
}

void EventLog::ConnectionRefused(const Endpoint& peer, Refusal reason,
                                 std::optional<CameraTag> camera) {
  std::optional<std::int64_t> suppressed;
  {
    // Held only for the map and the throttle; the line is built and written after release, so a
    // slow sink does not block other refusals here.
    const std::lock_guard lock(throttleMutex_);
    // An entry that already exists is kept with its state; the interval is used only when a
    // camera's first refusal creates one.
    RefusalThrottle& throttle =
        throttles_.try_emplace(camera ? camera->number : 0, kRefusalLogInterval).first->second;
    suppressed = throttle.Admit(reason, std::chrono::steady_clock::now());
  }
  if (!suppressed) return;
  sink_->Write(
      RefusalLine(format_, std::chrono::system_clock::now(), peer, reason, *suppressed, camera));
}

}  // namespace zv
