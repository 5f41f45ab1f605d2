#include "net/Socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "net/PeerWatch.h"
#include "net/SocketAddress.h"

namespace zv {
namespace {

SysStatus StatusOf(int result) { return SysStatus{result == 0 ? 0 : errno}; }

// Whether a send that failed with `error` is to be made again. Interrupted calls are. EAGAIN
// from a blocking socket means that the send waited one check interval (the send time-out of a
// watched connection): the wait goes on while the peer answers, and `error` becomes the reason
// it does not.
bool SendAgainAfter(const FileDescriptor& socket, int& error) {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  const SysStatus writable = WaitWritable(socket);
  error = writable.error;
  return writable.ok();
}

}  // namespace

SysResult<FileDescriptor> CreateTcpSocket(IpAddress::Family family) {
  const int fd = ::socket(AddressFamily(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return {FileDescriptor{}, errno};
  return {FileDescriptor{fd}, 0};
}

SysStatus SetDualStack(const FileDescriptor& socket) {
  const int off = 0;
  return StatusOf(::setsockopt(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off));
}

SysStatus SetReuseAddress(const FileDescriptor& socket) {
  const int on = 1;
  return StatusOf(::setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on));
}

SysStatus Bind(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port) {
  const SocketAddress local(address, port);
  return StatusOf(::bind(socket.Get(), local.Get(), local.Length()));
}

SysStatus Listen(const FileDescriptor& socket, int backlog) {
  return StatusOf(::listen(socket.Get(), backlog));
}

int MaxListenBacklog() { return SOMAXCONN; }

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
    if (int error = errno; !SendAgainAfter(socket, error)) return {0, error};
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
    if (int error = errno; !SendAgainAfter(socket, error)) return {0, error};
  }
}

SysStatus SetNotSentLowWater(const FileDescriptor& socket, int bytes) {
  return StatusOf(::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes));
}

SysStatus WaitWritable(const FileDescriptor& socket) {
  pollfd entry{socket.Get(), POLLOUT, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, static_cast<int>(kPeerCheckInterval.count()));
    if (ready > 0) return SysStatus{};
    if (ready == 0) {
      if (const SysStatus peer = CheckPeerAnswers(socket); !peer.ok()) return peer;
      continue;
    }
    if (errno != EINTR) return SysStatus{errno};
  }
}

SysStatus Connect(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port) {
  const SocketAddress peer(address, port);
  for (;;) {
    if (::connect(socket.Get(), peer.Get(), peer.Length()) == 0) return SysStatus{};
    if (errno != EINTR) return SysStatus{errno};
  }
}

SysResult<std::size_t> Receive(const FileDescriptor& socket, void* buffer, std::size_t length) {
  for (;;) {
    const ssize_t received = ::recv(socket.Get(), buffer, length, 0);
    if (received >= 0) return {static_cast<std::size_t>(received), 0};
    if (errno != EINTR) return {0, errno};
  }
}

SysStatus WaitReadable(const FileDescriptor& socket, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd entry{socket.Get(), POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return SysStatus{ETIMEDOUT};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return SysStatus{};
    if (ready < 0 && errno != EINTR) return SysStatus{errno};
  }
}

SysStatus ShutdownSending(const FileDescriptor& socket) {
  return StatusOf(::shutdown(socket.Get(), SHUT_WR));
}

SysStatus SetResetOnClose(const FileDescriptor& socket) {
  const linger abortive{1, 0};
  return StatusOf(::setsockopt(socket.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive));
}

SysStatus AbortConnection(int handle) {
  const linger abortive{1, 0};
  if (::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) != 0) {
    return SysStatus{errno};
  }
  // Connecting a TCP socket to no address disconnects it, with a reset to the peer when the
  // connection was open, and wakes every thread waiting on it with that error.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  return StatusOf(::connect(handle, &unspecified, sizeof unspecified));
}

SysResult<std::uint16_t> LocalPort(const FileDescriptor& socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {0, errno};
  }
  return {PortOf(address), 0};
}

SysResult<Endpoint> PeerEndpoint(DescriptorTraits::Handle socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {Endpoint{}, errno};
  }
  return {Endpoint{AddressOf(address), PortOf(address)}, 0};
}

void IgnoreSigPipe() { ::signal(SIGPIPE, SIG_IGN); }

bool WaitPeerGone(DescriptorTraits::Handle socket, std::chrono::milliseconds timeout) {
  // POLLRDHUP alone, not POLLIN: a FIN shows even behind bytes the client sent after its
  // request, and those bytes do not end the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd entry{socket, POLLRDHUP, 0};
  for (;;) {
    const auto left = std::max(
        std::chrono::milliseconds(0),
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (ready < 0 && errno == EINTR && left.count() > 0) continue;
    return false;
  }
}

}  // namespace zv
