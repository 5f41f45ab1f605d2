// The listener: accepts connections on every local IPv4 address and hands each to a new stream
// worker that runs on its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/Constants.h"
#include "platform/WakeEvent.h"
#include "server/TThreadSocket.h"

namespace zv {

class THTTPServer : public TThreadSocket {
 public:
  // Call Start to run it. Port 0 lets the system choose one (tests).
  explicit THTTPServer(UiThread& ui, std::uint16_t port = kStreamPort);
  ~THTTPServer() override;

  // Blocks until the listener listens or has ended; returns the port it listens on, or nothing
  // if it ended before it could listen (its report has been made by then).
  std::optional<std::uint16_t> WaitUntilListening();

  // Requests a stop, wakes the listener and waits for its thread. Workers already running go
  // on. A stop makes no report.
  void Stop();

 protected:
  void Execute() override;

  // Starts the worker for an accepted connection. If it cannot, it throws, and the connection
  // has been closed.
  virtual void StartWorker(FileDescriptor connection);

 private:
  enum class State { Starting, Listening, Ended };
  void SetState(State state, std::uint16_t port = 0);

  const std::uint16_t port_;
  WakeEvent wake_;
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  State state_ = State::Starting;
  std::optional<std::uint16_t> listeningPort_;
};

}  // namespace zv
