#include "server/THTTPServer.h"

#include <sys/socket.h>

#include <exception>
#include <memory>
#include <thread>

#include "platform/Socket.h"
#include "server/THTTPClient.h"

namespace zv {

THTTPServer::THTTPServer(UiThread& ui, std::uint16_t port)
    : TThreadSocket(ui, FileDescriptor{}), port_(port) {}

THTTPServer::~THTTPServer() { Stop(); }

std::optional<std::uint16_t> THTTPServer::WaitUntilListening() {
  std::unique_lock lock(stateMutex_);
  stateChanged_.wait(lock, [this] { return state_ != State::Starting; });
  return listeningPort_;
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

void THTTPServer::StartWorker(FileDescriptor connection) {
  TThread::StartFreeOnTerminate(std::make_unique<THTTPClient>(Ui(), std::move(connection)));
}

void THTTPServer::Execute() {
  // However the body ends, the listening socket is closed and waiters learn that it ended.
  struct EndListening {
    THTTPServer& server;
    ~EndListening() {
      server.FSocket.Reset();
      server.SetState(State::Ended);
    }
  } const endListening{*this};

  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok()) ReportAndStop("Socket server");
  FSocket = std::move(created.value);

  // Without address reuse, a restart right after the program closed with clients connected
  // would fail to bind while their connections wait in TIME_WAIT.
  if (!SetReuseAddress(FSocket).ok() || !BindAnyIPv4(FSocket, port_).ok()) {
    ReportAndStop("bind error");
  }
  // The full backlog, so that clients connecting at the same moment are all queued rather
  // than left to retry their SYNs. Non-blocking, so that a connection that vanishes between
  // the wake-up and the accept cannot hold the loop.
  if (!Listen(FSocket, SOMAXCONN).ok() || !SetNonBlocking(FSocket).ok()) {
    ReportAndStop("listen error");
  }
  const SysResult<std::uint16_t> bound = LocalPort(FSocket);
  SetState(State::Listening, bound.ok() ? bound.value : port_);

  for (;;) {
    const SysResult<WakeEvent::Ready> ready = wake_.Wait(FSocket);
    if (!ready.ok()) ReportAndStop("accept error");
    if (ready.value == WakeEvent::Ready::Woken) break;

    SysResult<FileDescriptor> accepted = Accept(FSocket);
    if (!accepted.ok()) {
      switch (ClassifyAcceptError(accepted.error)) {
        case AcceptErrorKind::Fatal:
          ReportAndStop("accept error");
        case AcceptErrorKind::ResourceShortage:
          std::this_thread::sleep_for(kAcceptBackoff);
          continue;
        case AcceptErrorKind::Transient:
          continue;
      }
    }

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
