// The log of --log: a line for each connection at its end, each failed login and each refusal
// (a few of these), written to a sink in one format. Safe from every thread at once. With
// several cameras, one log serves them all: each event comes with its camera's tag, and each
// camera's refusals are thinned on their own, so that a line's count of those left out is that
// camera's and a flood at one camera does not hide the refusals of another.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "observe/CameraTag.h"
#include "observe/LineSink.h"
#include "observe/LogFormat.h"
#include "observe/RefusalThrottle.h"
#include "server/ServerEvents.h"

namespace zv {

class EventLog {
 public:
  EventLog(LogFormat format, std::shared_ptr<LineSink> sink);

  void ConnectionEnded(const ConnectionSummary& summary,
                       std::optional<CameraTag> camera = std::nullopt);
  void LoginFailed(const Endpoint& peer, std::string_view user,
                   std::optional<CameraTag> camera = std::nullopt);
  void ConnectionRefused(const Endpoint& peer, Refusal reason,
                         std::optional<CameraTag> camera = std::nullopt);

 private:
  const LogFormat format_;
  const std::shared_ptr<LineSink> sink_;
  std::mutex throttleMutex_;
  // By camera number, 0 for events without a camera; one entry per camera that has refused,
  // so never more than the cameras there are.
  std::map<int, RefusalThrottle> throttles_;
};

}  // namespace zv
