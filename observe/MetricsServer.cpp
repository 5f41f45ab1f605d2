/*
 * Runs a small HTTP listener on one thread. Listen prepares the socket in the caller's thread and
 * returns a server only once the socket is listening. Execute then waits on the listener and wake_
 * together, and hands each accepted connection to Serve, which answers it before the next is
 * accepted.
 */
#include "observe/MetricsServer.h"

#include <thread>

#include "core/Constants.h"
#include "http/LingeringClose.h"
#include "http/RequestReader.h"
#include "net/Socket.h"
#include "observe/MetricsResponse.h"

namespace zv {
namespace {

Problem CannotListen(const IpAddress& address, std::uint16_t port, int error) {
  return Problem{"cannot listen for the metrics on " + address.ToString() + " port " +
                 std::to_string(port) + ": " + SysStatus{error}.Message()};
}

}  // namespace

Result<std::unique_ptr<MetricsServer>> MetricsServer::Listen(
    const IpAddress& address, std::uint16_t port, std::function<std::string()> exposition) {
  SysResult<FileDescriptor> created = CreateTcpSocket(address.GetFamily());
  if (!created.ok()) return CannotListen(address, port, created.error);
  const FileDescriptor& socket = created.value;
  if (address.GetFamily() == IpAddress::Family::V6 && address.IsAny()) (void)SetDualStack(socket);
  // This has to precede Bind to have effect; without it a restart could fail while old connections
  // linger in TIME_WAIT.
  if (const SysStatus reuse = SetReuseAddress(socket); !reuse.ok()) {
    return CannotListen(address, port, reuse.error);
  }
  if (const SysStatus bound = Bind(socket, address, port); !bound.ok()) {
    return CannotListen(address, port, bound.error);
  }
  // The qualifier is needed because a plain Listen would find this member function.
  if (const SysStatus listening = zv::Listen(socket, MaxListenBacklog()); !listening.ok()) {
    return CannotListen(address, port, listening.error);
  }
  // Non-blocking, so that a connection that vanishes between the wake-up and the accept
  // cannot hold the loop.
  if (const SysStatus nonBlocking = SetNonBlocking(socket); !nonBlocking.ok()) {
    return CannotListen(address, port, nonBlocking.error);
  }
  // With port 0 the real number exists only after binding, so it is asked of the socket.
  const SysResult<std::uint16_t> local = LocalPort(socket);
  if (!local.ok()) return CannotListen(address, port, local.error);
  return std::unique_ptr<MetricsServer>(
      new MetricsServer(std::move(created.value), local.value, std::move(exposition)));
}

MetricsServer::MetricsServer(FileDescriptor listener, std::uint16_t port,
                             std::function<std::string()> exposition)
    : listener_(std::move(listener)), port_(port), exposition_(std::move(exposition)) {}

// The thread uses wake_, listener_ and exposition_, so it must have ended before the members are
// destroyed. Terminate comes before the signal, so the loop finds the flag set when it wakes.
MetricsServer::~MetricsServer() {
  Terminate();
  wake_.Signal();
  WaitFor();
}

void MetricsServer::Execute() {
  while (!Terminated()) {
    const SysResult<WakeEvent::Ready> ready = wake_.Wait(listener_);
    if (!ready.ok() || ready.value == WakeEvent::Ready::Woken) return;
    const SysResult<FileDescriptor> accepted = Accept(listener_);
    if (!accepted.ok()) {
      switch (ClassifyAcceptError(accepted.error)) {
        case AcceptErrorKind::Fatal:
          return;
        case AcceptErrorKind::ResourceShortage:
          // The connection stays queued during a shortage and the listener stays ready, so without
          // a pause the loop would spin.
          std::this_thread::sleep_for(kAcceptBackoff);
          continue;
        case AcceptErrorKind::Transient:
          continue;
      }
    }
    Serve(accepted.value);
  }
}

void MetricsServer::Serve(const FileDescriptor& connection) const {
  const RequestRead request = ReadRequestHead(connection, kMetricsRequestTimeLimit);
  const std::string response = MetricsResponse(request.end, request.head, exposition_());
  if (response.empty()) return;
  const char* bytes = response.data();
  std::size_t left = response.size();
  // Send may take only part: 5000 of 8000 bytes leaves 3000 for the next turn. A result of zero
  // ends the loop, which would otherwise never finish.
  while (left > 0) {
    const SysResult<std::size_t> sent = Send(connection, bytes, left);
    if (!sent.ok() || sent.value == 0) return;
    bytes += sent.value;
    left -= sent.value;
  }
  (void)CloseAfterReply(connection);
}

}  // namespace zv
