// The log of --log: a line for each connection at its end, each failed login and each refusal
// (a few of these), written to a sink in one format. Safe from every thread at once.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "observe/LineSink.h"
#include "observe/LogFormat.h"
#include "observe/RefusalThrottle.h"
#include "server/ServerEvents.h"

namespace zv {

class EventLog {
 public:
  EventLog(LogFormat format, std::shared_ptr<LineSink> sink);

  void ConnectionEnded(const ConnectionSummary& summary);
  void LoginFailed(const Endpoint& peer, std::string_view user);
  void ConnectionRefused(const Endpoint& peer, Refusal reason);

 private:
  const LogFormat format_;
  const std::shared_ptr<LineSink> sink_;
  std::mutex throttleMutex_;
  RefusalThrottle throttle_;
};

}  // namespace zv
