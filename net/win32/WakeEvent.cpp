#include "net/WakeEvent.h"

#include <vector>

#include "net/win32/Winsock.h"

namespace zv {

namespace {

// Winsock can wait on sockets only, so the event is a UDP socket connected to itself on the
// loopback: a signal sends it one datagram, which is never read, so that it stays readable and
// wakes every later wait too.
FileDescriptor MakeSelfConnectedSocket() {
  if (const int started = StartWinsock(); started != 0) {
    throw Exception("WSAStartup: " + SysStatus{ErrnoFromWinsock(started)}.Message());
  }
  FileDescriptor event = FromSocket(
      ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!event.Valid()) throw Exception("wake event: " + SysStatus{LastSocketError()}.Message());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  const SOCKET socket = ToSocket(event);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw Exception("wake event: " + SysStatus{LastSocketError()}.Message());
  }
  return event;
}

}  // namespace

WakeEvent::WakeEvent() : event_(MakeSelfConnectedSocket()) {}

void WakeEvent::Signal() {
  const char one = 1;
  // A datagram already waiting is enough to wake the waiter, whatever this send does.
  (void)::send(ToSocket(event_), &one, 1, 0);
}

void WakeEvent::Clear() {
  // Reads the datagrams waiting, and only those, so that the blocking socket never blocks.
  const SOCKET socket = ToSocket(event_);
  char byte = 0;
  for (;;) {
    u_long waiting = 0;
    if (::ioctlsocket(socket, FIONREAD, &waiting) != 0 || waiting == 0) return;
    if (::recv(socket, &byte, 1, 0) <= 0) return;
  }
}

SysResult<WakeEvent::Ready> WakeEvent::Wait(const FileDescriptor& socket) const {
  WSAPOLLFD fds[2] = {};
  fds[0].fd = ToSocket(event_);
  fds[0].events = POLLRDNORM;
  fds[1].fd = ToSocket(socket);
  fds[1].events = POLLRDNORM;
  if (::WSAPoll(fds, 2, -1) < 0) return {Ready::Socket, LastSocketError()};
  if (fds[0].revents != 0) return {Ready::Woken, 0};
  // Any event on the socket, errors included, is left for the next call on it to report.
  return {Ready::Socket, 0};
}

SysResult<WakeEvent::Readiness> WakeEvent::WaitAny(std::span<const FileDescriptor* const> sockets,
                                                   std::chrono::milliseconds timeout) const {
  std::vector<WSAPOLLFD> fds(sockets.size() + 1);
  fds[0].fd = ToSocket(event_);
  fds[0].events = POLLRDNORM;
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    fds[i + 1].fd = ToSocket(*sockets[i]);
    fds[i + 1].events = POLLRDNORM;
  }
  Readiness readiness;
  const int ready =
      ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), static_cast<INT>(timeout.count()));
  if (ready < 0) return {readiness, LastSocketError()};
  if (ready == 0) return {readiness, 0};
  readiness.woken = fds[0].revents != 0;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents != 0) readiness.ready.push_back(i - 1);
  }
  return {readiness, 0};
}

}  // namespace zv
