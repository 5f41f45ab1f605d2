#include "platform/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <fcntl.h>

#include <cerrno>

namespace zv {
namespace {

SysStatus StatusOf(int result) { return SysStatus{result == 0 ? 0 : errno}; }

}  // namespace

SysResult<FileDescriptor> CreateTcpSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return {FileDescriptor{}, errno};
  return {FileDescriptor{fd}, 0};
}

SysStatus SetReuseAddress(const FileDescriptor& socket) {
  const int on = 1;
  return StatusOf(::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
}

SysStatus BindAnyIPv4(const FileDescriptor& socket, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  return StatusOf(
      ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

SysStatus Listen(const FileDescriptor& socket, int backlog) {
  return StatusOf(::listen(socket.Get(), backlog));
}

SysStatus SetNonBlocking(const FileDescriptor& socket) {
  const int flags = ::fcntl(socket.Get(), F_GETFL);
  if (flags < 0) return SysStatus{errno};
  return StatusOf(::fcntl(socket.Get(), F_SETFL, flags | O_NONBLOCK));
}

SysResult<FileDescriptor> Accept(const FileDescriptor& listener) {
  const int fd = ::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return {FileDescriptor{}, errno};
  return {FileDescriptor{fd}, 0};
}

AcceptErrorKind ClassifyAcceptError(int error) {
  switch (error) {
    // The listening socket itself is unusable: nothing will ever be accepted from it again.
    case EBADF:
    case EFAULT:
    case EINVAL:
    case ENOTSOCK:
    case EOPNOTSUPP:
      return AcceptErrorKind::Fatal;
    // Out of descriptors or kernel memory for now; the pending connection stays queued, so
    // retrying at once would only spin.
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AcceptErrorKind::ResourceShortage;
    // Interrupted calls, connections reset before they were taken, and the network errors that
    // Linux passes on from the pending connection: each concerns one connection at most.
    default:
      return AcceptErrorKind::Transient;
  }
}

SysResult<std::size_t> Send(const FileDescriptor& socket, const void* data, std::size_t length) {
  for (;;) {
    const ssize_t sent = ::send(socket.Get(), data, length, MSG_NOSIGNAL);
    if (sent >= 0) return {static_cast<std::size_t>(sent), 0};
    if (errno != EINTR) return {0, errno};
  }
}

SysResult<std::size_t> SendPieces(const FileDescriptor& socket, const SendPiece* pieces,
                                  std::size_t count) {
  constexpr std::size_t kMaxPieces = 4;
  iovec vectors[kMaxPieces];
  msghdr message{};
  message.msg_iov = vectors;
  message.msg_iovlen = 0;
  for (std::size_t i = 0; i < count && i < kMaxPieces; ++i) {
    // sendmsg only reads the buffers.
    vectors[i].iov_base = const_cast<void*>(pieces[i].data);
    vectors[i].iov_len = pieces[i].length;
    ++message.msg_iovlen;
  }
  for (;;) {
    const ssize_t sent = ::sendmsg(socket.Get(), &message, MSG_NOSIGNAL);
    if (sent >= 0) return {static_cast<std::size_t>(sent), 0};
    if (errno != EINTR) return {0, errno};
  }
}

SysStatus SetNotSentLowWater(const FileDescriptor& socket, int bytes) {
  return StatusOf(
      ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes));
}

SysStatus WaitWritable(const FileDescriptor& socket) {
  pollfd entry{socket.Get(), POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, -1);
    if (ready >= 0) return SysStatus{};
    if (errno != EINTR) return SysStatus{errno};
  }
}

SysResult<std::uint16_t> LocalPort(const FileDescriptor& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {0, errno};
  }
  return {ntohs(address.sin_port), 0};
}

void IgnoreSigPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace zv
