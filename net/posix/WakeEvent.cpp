#include "net/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zv {

WakeEvent::WakeEvent() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!event_.Valid()) {
    throw Exception("eventfd: " + SysStatus{errno}.Message());
  }
}

void WakeEvent::Signal() {
  const std::uint64_t one = 1;
  // The only failure is a counter already near its limit, which still wakes the waiter.
  [[maybe_unused]] const ssize_t written = ::write(event_.Get(), &one, sizeof one);
}

SysResult<WakeEvent::Ready> WakeEvent::Wait(const FileDescriptor& socket) const {
  pollfd fds[2] = {{event_.Get(), POLLIN, 0}, {socket.Get(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) >= 0) break;
    if (errno != EINTR) return {Ready::Socket, errno};
  }
  if (fds[0].revents != 0) return {Ready::Woken, 0};
  // Any event on the socket, errors included, is left for the next call on it to report.
  return {Ready::Socket, 0};
}

}  // namespace zv
