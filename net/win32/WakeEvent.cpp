#include "net/WakeEvent.h"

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

}  // namespace zv
