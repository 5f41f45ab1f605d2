// What the program does with the server's events: writes the log of --log and counts the
// metrics of --metrics-port, either or both. An observer serves one listener and its workers,
// through StreamOptions::events. With one camera it is made without a number and its events are
// the process's alone. With several, each camera has an observer of its own, made with the
// camera's number and sharing the one log and the one metrics (made for that many cameras):
// it learns its camera's port from Listening, and names the camera in every line and count.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "observe/CameraTag.h"
#include "observe/EventLog.h"
#include "observe/Metrics.h"
#include "server/ServerEvents.h"

namespace zv {

class ServerObserver : public ServerEvents {
 public:
  // Either may be null: no log, or no metrics. `cameraNumber`: 1 for the first camera of
  // several; nothing when the process has one camera.
  ServerObserver(std::shared_ptr<EventLog> log, std::shared_ptr<Metrics> metrics,
                 std::optional<int> cameraNumber = std::nullopt);

  void Listening(std::uint16_t port) override;
  void ConnectionStarted(const Endpoint& peer) override;
  void ConnectionEnded(const ConnectionSummary& summary) override;
  void ConnectionRefused(const Endpoint& peer, Refusal reason) override;
  void LoginFailed(const Endpoint& peer, std::string_view user) override;
  void FirstFrameSent(std::chrono::steady_clock::duration latency) override;
  void Sent(std::int64_t frames, std::int64_t bytes) override;
  void SessionStarted(const Endpoint& peer, Transport transport) override;
  void SessionSent(Transport transport, std::int64_t frames, std::int64_t bytes) override;

 private:
  // The tag the log's lines carry: nothing without a camera number.
  [[nodiscard]] std::optional<CameraTag> Tag() const;

  const std::shared_ptr<EventLog> log_;
  const std::shared_ptr<Metrics> metrics_;
  const std::optional<int> cameraNumber_;
  // Set by the listener's thread and read by the workers' and the listener's. The listener
  // tells it before it accepts anything, so the workers it starts after see it; an atomic
  // makes that plain, and relaxed order is all that takes.
  std::atomic<std::uint16_t> port_{0};
};

}  // namespace zv
