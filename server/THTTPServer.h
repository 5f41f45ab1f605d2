// The listener: accepts connections on one address (by default every local IPv4 address) and
// hands each to a new stream worker that runs on its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/Constants.h"
#include "net/IpAddress.h"
#include "net/Socket.h"
#include "net/WakeEvent.h"
#include "server/CameraRole.h"
#include "server/ConnectionCounter.h"
#include "server/ConnectionSlot.h"
#include "server/NoticeThrottle.h"
#include "server/RefusalLinger.h"
#include "server/ServerNotices.h"
#include "server/StreamOptions.h"
#include "server/TThreadSocket.h"

namespace zv {

class THTTPServer : public TThreadSocket {
 public:
  // Call Start to run it. Port 0 lets the system choose one (tests). Listens on every local
  // IPv4 address.
  explicit THTTPServer(UiThread& ui, std::uint16_t port = kStreamPort);
  // Listens on `address` (:: takes IPv4 connections too, where the system allows) and serves
  // each connection with `options`, as camera `role`: once it listens, its label is made from
  // the role's pattern with its number and the port it took.
  THTTPServer(UiThread& ui, const IpAddress& address, std::uint16_t port, StreamOptions options,
              CameraRole role = {});
  ~THTTPServer() override;

  // Blocks until the listener listens or has ended; returns the port it listens on, or nothing
  // if it ended before it could listen (its report has been made by then).
  std::optional<std::uint16_t> WaitUntilListening();

  // Why the listener could not listen, or stopped accepting: the report it made and the system's
  // error of the call that failed. Nothing while it runs, or once it was stopped without one.
  struct Failure {
    std::string report;
    int error = 0;
  };
  std::optional<Failure> LastFailure();

  [[nodiscard]] const IpAddress& Address() const { return address_; }
  [[nodiscard]] const CameraRole& Role() const { return role_; }
  // Who hears of this camera's events; the camera's RTSP server tells the same. Set before the
  // start and never changed, so any thread may read it.
  [[nodiscard]] const std::shared_ptr<ServerEvents>& Events() const { return options_.events; }
  // The count of the camera's connections, within --max-clients and --max-clients-per-address;
  // the camera's RTSP sessions take their places in it too.
  [[nodiscard]] const std::shared_ptr<ConnectionCounter>& Connections() const { return counter_; }

  // Requests a stop, wakes the listener and waits for its thread. Workers already running go
  // on. A stop makes no report.
  void Stop();

 protected:
  void Execute() override;

  // Starts the worker for an accepted connection, which holds the connection's place in the
  // count until it ends. If it cannot, it throws, and the connection has been closed and its
  // place given back.
  virtual void StartWorker(FileDescriptor connection, ConnectionSlot slot);

 private:
  enum class State { Starting, Listening, Ended };
  // Opens the listening socket on `port` (0: one the system chooses) and returns the port it
  // took; a failure is reported and ends the listener.
  std::uint16_t OpenListener(std::uint16_t port);
  // Accepts connections until a stop, or until `until` when there is one.
  enum class Accepting { Stopped, TimeUp };
  Accepting AcceptUntil(std::optional<std::chrono::steady_clock::time_point> until);
  void SetState(State state, std::uint16_t port = 0);
  // Keeps `error` as the reason, then reports `text` and ends the listener.
  [[noreturn]] void Fail(std::string_view stepName, int error);
  // Counts a connection over a limit and tells of it; answers it when requests are read (with
  // 503, before reading anything), then closes it, at once or through the lingerer.
  void Refuse(FileDescriptor connection, const Endpoint& peer, Refusal reason);
  // Tells whoever runs the program that the process ran out, at most once per interval.
  void NoteShortage(Shortage shortage, int error);

  const IpAddress address_;
  const std::uint16_t port_;
  // The label is put in once the port is known, before any worker copies the options; the
  // listener's own thread alone writes or reads them after the start.
  StreamOptions options_;
  const CameraRole role_;
  WakeEvent wake_;
  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  State state_ = State::Starting;
  std::optional<std::uint16_t> listeningPort_;
  std::optional<Failure> failure_;
  // Shared with the workers' slots, which may outlive the listener.
  const std::shared_ptr<ConnectionCounter> counter_;
  // The listener's own thread alone uses these.
  NoticeThrottle descriptorNotices_{kShortageNoticeInterval};
  NoticeThrottle threadNotices_{kShortageNoticeInterval};
  NoticeThrottle totalRefusalNotices_{kRefusalNoticeInterval};
  NoticeThrottle networkRefusalNotices_{kRefusalNoticeInterval};
  RefusalLinger linger_;
  // How many workers this camera has started: a connection's order, from which its faults'
  // random choices follow.
  std::uint64_t workersStarted_ = 0;
};

}  // namespace zv
