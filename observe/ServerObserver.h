// What the program does with the server's events: writes the log of --log and counts the
// metrics of --metrics-port, either or both. The one object is shared by the listener and every
// worker through StreamOptions::events.
#pragma once

#include <memory>

#include "observe/EventLog.h"
#include "observe/Metrics.h"
#include "server/ServerEvents.h"

namespace zv {

class ServerObserver : public ServerEvents {
 public:
  // Either may be null: no log, or no metrics.
  ServerObserver(std::unique_ptr<EventLog> log, std::shared_ptr<Metrics> metrics);

  void ConnectionStarted(const Endpoint& peer) override;
  void ConnectionEnded(const ConnectionSummary& summary) override;
  void ConnectionRefused(const Endpoint& peer, Refusal reason) override;
  void LoginFailed(const Endpoint& peer, std::string_view user) override;
  void FirstFrameSent(std::chrono::steady_clock::duration latency) override;
  void Sent(std::int64_t frames, std::int64_t bytes) override;

 private:
  const std::unique_ptr<EventLog> log_;
  const std::shared_ptr<Metrics> metrics_;
};

}  // namespace zv
