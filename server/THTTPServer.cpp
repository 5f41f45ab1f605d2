#include "server/THTTPServer.h"

#include <exception>
#include <memory>
#include <thread>

#include "core/Constants.h"
#include "core/ScopeGuard.h"
#include "net/PeerWatch.h"
#include "net/Socket.h"
#include "server/THTTPClient.h"

namespace zv {

THTTPServer::THTTPServer(UiThread& ui, std::uint16_t port)
    : THTTPServer(ui, IpAddress::AnyIPv4(), port, StreamOptions{}) {}

THTTPServer::THTTPServer(UiThread& ui, const IpAddress& address, std::uint16_t port,
                         StreamOptions options)
    : TThreadSocket(ui, FileDescriptor{}),
      address_(address),
      port_(port),
      options_(std::move(options)) {}

THTTPServer::~THTTPServer() { Stop(); }

std::optional<std::uint16_t> THTTPServer::WaitUntilListening() {
  std::unique_lock lock(stateMutex_);
  stateChanged_.wait(lock, [this] { return state_ != State::Starting; });
  return listeningPort_;
}

std::optional<THTTPServer::Failure> THTTPServer::LastFailure() {
  const std::lock_guard lock(stateMutex_);
  return failure_;
}

void THTTPServer::Stop() {
  Terminate();
  wake_.Signal();
  WaitFor();
}

void THTTPServer::SetState(State state, std::uint16_t port) {
  {
    const std::lock_guard lock(stateMutex_);
    state_ = state;
    if (state == State::Listening) listeningPort_ = port;
  }
  stateChanged_.notify_all();
}

void THTTPServer::Fail(std::string_view stepName, int error) {
  const std::string text(stepName);
  {
    const std::lock_guard lock(stateMutex_);
    failure_ = Failure{text, error};
  }
  ReportAndStop(text);
}

void THTTPServer::StartWorker(FileDescriptor connection) {
  TThread::StartFreeOnTerminate(
      std::make_unique<THTTPClient>(Ui(), std::move(connection), options_));
}

void THTTPServer::Execute() {
  // However the body ends, the listening socket is closed and waiters learn that it ended.
  const ScopeGuard endListening([this] {
    FSocket.Reset();
    SetState(State::Ended);
  });

  SysResult<FileDescriptor> created = CreateTcpSocket(address_.GetFamily());
  if (!created.ok()) Fail(kSocketStepName, created.error);
  FSocket = std::move(created.value);

  // Without address reuse, a restart right after the program closed with clients connected
  // would fail to bind while their connections wait in TIME_WAIT. Every IPv6 address also
  // means every IPv4 one where the system allows it; where it does not, IPv6 alone is served.
  if (address_.GetFamily() == IpAddress::Family::V6 && address_.IsAny()) {
    (void)SetDualStack(FSocket);
  }
  if (const SysStatus reuse = SetReuseAddress(FSocket); !reuse.ok())
    Fail(kBindStepName, reuse.error);
  if (const SysStatus bound = Bind(FSocket, address_, port_); !bound.ok()) {
    Fail(kBindStepName, bound.error);
  }
  // The full backlog, so that clients connecting at the same moment are all queued rather
  // than left to retry their SYNs. Non-blocking, so that a connection that vanishes between
  // the wake-up and the accept cannot hold the loop.
  if (const SysStatus listening = Listen(FSocket, MaxListenBacklog()); !listening.ok()) {
    Fail(kListenStepName, listening.error);
  }
  if (const SysStatus nonBlocking = SetNonBlocking(FSocket); !nonBlocking.ok()) {
    Fail(kListenStepName, nonBlocking.error);
  }
  const SysResult<std::uint16_t> bound = LocalPort(FSocket);
  SetState(State::Listening, bound.ok() ? bound.value : port_);

  for (;;) {
    const SysResult<WakeEvent::Ready> ready = wake_.Wait(FSocket);
    if (!ready.ok()) Fail(kAcceptStepName, ready.error);
    if (ready.value == WakeEvent::Ready::Woken) break;

    SysResult<FileDescriptor> accepted = Accept(FSocket);
    if (!accepted.ok()) {
      switch (ClassifyAcceptError(accepted.error)) {
        case AcceptErrorKind::Fatal:
          Fail(kAcceptStepName, accepted.error);
        case AcceptErrorKind::ResourceShortage:
          std::this_thread::sleep_for(kAcceptBackoff);
          continue;
        case AcceptErrorKind::Transient:
          continue;
      }
    }

    // If the system refuses the watch, the connection is served all the same, as it would be
    // without one.
    (void)WatchPeer(accepted.value, options_.peer);
    try {
      StartWorker(std::move(accepted.value));
    } catch (const std::exception&) {
      // No thread or memory for this one connection: it has been closed, and the next client
      // may well be served.
    }
    if (Terminated()) break;
  }
}

}  // namespace zv
