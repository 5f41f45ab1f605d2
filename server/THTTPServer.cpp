#include "server/THTTPServer.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include "core/Constants.h"
#include "core/ScopeGuard.h"
#include "http/WireFormat.h"
#include "net/PeerWatch.h"
#include "net/Socket.h"
#include "server/LabelPattern.h"
#include "server/THTTPClient.h"

namespace zv {

THTTPServer::THTTPServer(UiThread& ui, std::uint16_t port)
    : THTTPServer(ui, IpAddress::AnyIPv4(), port, StreamOptions{}) {}

THTTPServer::THTTPServer(UiThread& ui, const IpAddress& address, std::uint16_t port,
                         StreamOptions options, CameraRole role)
    : TThreadSocket(ui, FileDescriptor{}),
      address_(address),
      port_(port),
      options_(std::move(options)),
      role_(std::move(role)),
      counter_(ConnectionCounter::Make(options_.limits)) {
  // Each camera reboots on its own and resets only its own connections.
  options_.connections = options_.faults && options_.faults->Reboot()
                             ? std::make_shared<CameraConnections>()
                             : nullptr;
}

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
  linger_.Stop();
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
  bool starting = false;
  {
    const std::lock_guard lock(stateMutex_);
    failure_ = Failure{text, error};
    starting = state_ == State::Starting;
  }
  // The caller reads the failure once WaitUntilListening returns, and reports it with others.
  if (starting && role_.startFailures == StartFailureReport::ByCaller) throw EAbort();
  ReportAndStop(text);
}

void THTTPServer::StartWorker(FileDescriptor connection, ConnectionSlot slot) {
  ++workersStarted_;
  ConnectionFaults faults =
      options_.faults
          ? options_.faults->For(static_cast<std::uint64_t>(role_.number), workersStarted_)
          : ConnectionFaults();
  TThread::StartFreeOnTerminate(std::make_unique<THTTPClient>(Ui(), std::move(connection), options_,
                                                              std::move(slot), std::move(faults)));
}

void THTTPServer::Refuse(FileDescriptor connection, const Endpoint& peer, Refusal reason) {
  options_.events->ConnectionRefused(peer, reason);
  // Without a log, the refusals are told in this line; with one, the events' line tells them.
  NoticeThrottle& throttle =
      reason == Refusal::MaxClients ? totalRefusalNotices_ : networkRefusalNotices_;
  if (options_.refusalReport == RefusalReport::Notice) {
    if (const auto times = throttle.Occur(NoticeThrottle::Clock::now())) {
      const std::size_t limit = reason == Refusal::MaxClients
                                    ? options_.limits.total.value_or(0)
                                    : options_.limits.perNetwork.value_or(0);
      options_.notice(RefusalNotice(reason, limit, *times));
    }
  }
  // Without HTTP options nothing is ever read, so the client expects no answer it could read
  // either: the connection closes at once, as a camera that is full would close it.
  if (!options_.http.ReadsRequest()) return;
  // The request is not read: the answer is the same whatever it asks, and reading it would
  // cost the listener the time a slow client takes. A fresh socket takes these few bytes
  // without blocking.
  const std::string response = StatusResponse(HttpStatus::ServiceUnavailable, options_.http);
  const SysResult<std::size_t> sent = Send(connection, response.data(), response.size());
  if (!sent.ok() || sent.value != response.size()) return;
  if (!ShutdownSending(connection).ok()) return;
  linger_.Take(std::move(connection));
}

void THTTPServer::NoteShortage(Shortage shortage, int error) {
  NoticeThrottle& throttle =
      shortage == Shortage::Descriptors ? descriptorNotices_ : threadNotices_;
  if (const auto times = throttle.Occur(NoticeThrottle::Clock::now())) {
    options_.notice(ShortageNotice(shortage, error, counter_->Open(), *times));
  }
}

std::uint16_t THTTPServer::OpenListener(std::uint16_t port) {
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
  if (const SysStatus bound = Bind(FSocket, address_, port); !bound.ok()) {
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
  return bound.ok() ? bound.value : port;
}

void THTTPServer::Execute() {
  // However the body ends, the listening socket is closed and waiters learn that it ended.
  const ScopeGuard endListening([this] {
    FSocket.Reset();
    SetState(State::Ended);
  });

  const std::uint16_t listeningPort = OpenListener(port_);
  // Refused clients whose requests are read get an answer, and then the lingering close; if no
  // thread can be made for it, they are closed at once after their answer.
  if (options_.limits.Any() && options_.http.ReadsRequest()) (void)linger_.Launch();
  if (!role_.labelPattern.empty()) {
    options_.label = ExpandLabel(role_.labelPattern, role_.number, listeningPort);
  }
  options_.events->Listening(listeningPort);
  SetState(State::Listening, listeningPort);

  const std::optional<RebootCycle> reboot =
      options_.faults ? options_.faults->Reboot() : std::nullopt;
  if (!reboot) {
    (void)AcceptUntil(std::nullopt);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const std::int64_t next = reboot->NextAfter(start, std::chrono::steady_clock::now());
    if (AcceptUntil(reboot->DownAt(start, next)) == Accepting::Stopped) return;
    // Down as a camera that restarts: no port, and every connection reset.
    FSocket.Reset();
    const std::size_t reset = options_.connections->ResetAll();
    options_.notice(RebootNotice(listeningPort, reboot->down, reset));
    const auto up = reboot->UpAt(start, next);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(up - std::chrono::steady_clock::now());
    if (left.count() > 0) {
      const SysResult<WakeEvent::Readiness> waited = wake_.WaitAny({}, left);
      if (!waited.ok()) Fail(kAcceptStepName, waited.error);
      if (waited.value.woken) return;
    }
    // The same port again, the one the system chose under port 0 included.
    (void)OpenListener(listeningPort);
  }
}

THTTPServer::Accepting THTTPServer::AcceptUntil(
    std::optional<std::chrono::steady_clock::time_point> until) {
  const FileDescriptor* const listening[] = {&FSocket};
  for (;;) {
    if (until) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Accepting::TimeUp;
      const SysResult<WakeEvent::Readiness> ready = wake_.WaitAny(listening, left);
      if (!ready.ok()) Fail(kAcceptStepName, ready.error);
      if (ready.value.woken) return Accepting::Stopped;
      if (ready.value.ready.empty()) continue;
    } else {
      const SysResult<WakeEvent::Ready> ready = wake_.Wait(FSocket);
      if (!ready.ok()) Fail(kAcceptStepName, ready.error);
      if (ready.value == WakeEvent::Ready::Woken) return Accepting::Stopped;
    }

    SysResult<FileDescriptor> accepted = Accept(FSocket);
    if (!accepted.ok()) {
      switch (ClassifyAcceptError(accepted.error)) {
        case AcceptErrorKind::Fatal:
          Fail(kAcceptStepName, accepted.error);
        case AcceptErrorKind::ResourceShortage:
          // The pending connection stays queued and is taken once a descriptor is free.
          if (accepted.error == EMFILE || accepted.error == ENFILE) {
            NoteShortage(Shortage::Descriptors, accepted.error);
          }
          std::this_thread::sleep_for(kAcceptBackoff);
          continue;
        case AcceptErrorKind::Transient:
          continue;
      }
    }

    // A peer that has already gone is served as before and its worker ends at its first send;
    // it is counted under an address of its own, 0.0.0.0.
    const Endpoint peer = PeerEndpoint(accepted.value).value;
    ConnectionCounter::Admission admission = counter_->Admit(peer.address);
    if (admission.refusal) {
      Refuse(std::move(accepted.value), peer, *admission.refusal);
      continue;
    }
    // If the system refuses the watch, the connection is served all the same, as it would be
    // without one.
    (void)WatchPeer(accepted.value, options_.peer);
    const int handle = accepted.value.Get();
    if (options_.connections) options_.connections->Enter(handle);
    try {
      StartWorker(std::move(accepted.value), std::move(admission.slot));
    } catch (const std::system_error& error) {
      // No thread for this one connection: it has been closed, and the next client may well be
      // served once others leave.
      if (options_.connections) (void)options_.connections->Leave(handle);
      NoteShortage(Shortage::Threads, error.code().value());
    } catch (const std::exception&) {
      // No memory for this one connection: the same.
      if (options_.connections) (void)options_.connections->Leave(handle);
    }
    if (Terminated()) return Accepting::Stopped;
  }
}

}  // namespace zv
