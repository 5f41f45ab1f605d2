#include "net/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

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

void WakeEvent::Clear() {
  // Reading an eventfd returns its count and sets it to zero; a count of zero fails with EAGAIN,
  // as the descriptor is non-blocking.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(event_.Get(), &count, sizeof count);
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

SysResult<WakeEvent::Readiness> WakeEvent::WaitAny(std::span<const FileDescriptor* const> sockets,
                                                   std::chrono::milliseconds timeout) const {
  std::vector<pollfd> fds;
  fds.reserve(sockets.size() + 1);
  fds.push_back({event_.Get(), POLLIN, 0});
  for (const FileDescriptor* socket : sockets) fds.push_back({socket->Get(), POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Readiness readiness;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {readiness, 0};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready == 0) return {readiness, 0};
    if (ready > 0) break;
    if (errno != EINTR) return {readiness, errno};
  }
  readiness.woken = fds[0].revents != 0;
  for (std::size_t i = 1; i < fds.size(); ++i) {
    if (fds[i].revents != 0) readiness.ready.push_back(i - 1);
  }
  return {readiness, 0};
}

}  // namespace zv
