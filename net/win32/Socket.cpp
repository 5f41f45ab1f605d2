#include "net/Socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "net/PeerWatch.h"
#include "net/SocketAddress.h"
#include "net/win32/Winsock.h"

namespace zv {
namespace {

SysStatus StatusOf(int result) { return SysStatus{result == 0 ? 0 : LastSocketError()}; }

// Whether a send that failed with `error` is to be made again. Interrupted calls are. On a
// socket that does not block, a full window gives EWOULDBLOCK: the wait for room goes on while
// the peer answers, and `error` becomes the reason it does not. Connections block in send
// (Windows' send time-outs leave a socket unusable), so they wait in send itself.
bool SendAgainAfter(const FileDescriptor& socket, int& error) {
  if (error == EINTR) return true;
  if (error != EWOULDBLOCK) return false;
  const SysStatus writable = WaitWritable(socket);
  error = writable.error;
  return writable.ok();
}

}  // namespace

SysResult<FileDescriptor> CreateTcpSocket(IpAddress::Family family) {
  if (const int started = StartWinsock(); started != 0) {
    return {FileDescriptor{}, ErrnoFromWinsock(started)};
  }
  // Not inherited by child processes, as Linux's sockets are closed on exec.
  const SOCKET socket = ::WSASocketW(AddressFamily(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return {FileDescriptor{}, LastSocketError()};
  return {FromSocket(socket), 0};
}

SysStatus SetDualStack(const FileDescriptor& socket) {
  const DWORD off = 0;
  return StatusOf(::setsockopt(ToSocket(socket), IPPROTO_IPV6, IPV6_V6ONLY,
                               reinterpret_cast<const char*>(&off), sizeof off));
}

// Windows' SO_REUSEADDR is not Linux's: it lets a socket bind to a port that another socket is
// listening on, and take its connections, so with it a second program would take the port
// instead of failing with "Address already in use". SO_EXCLUSIVEADDRUSE keeps both things
// Linux's SO_REUSEADDR gives the listener: no other socket can bind to the port while it is in
// use, and Windows, unlike Linux, does not hold a port back for connections in TIME_WAIT, so a
// listener started right after an earlier one closed takes the port. Only connections still
// active on it would keep it, and those end with the program that had them.
SysStatus SetReuseAddress(const FileDescriptor& socket) {
  const DWORD on = 1;
  return StatusOf(::setsockopt(ToSocket(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                               reinterpret_cast<const char*>(&on), sizeof on));
}

SysStatus Bind(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port) {
  const SocketAddress local(address, port);
  return StatusOf(::bind(ToSocket(socket), local.Get(), local.Length()));
}

SysStatus Listen(const FileDescriptor& socket, int backlog) {
  return StatusOf(::listen(ToSocket(socket), backlog));
}

int MaxListenBacklog() { return SOMAXCONN; }

SysStatus SetNonBlocking(const FileDescriptor& socket) {
  u_long on = 1;
  return StatusOf(::ioctlsocket(ToSocket(socket), FIONBIO, &on));
}

SysResult<FileDescriptor> Accept(const FileDescriptor& listener) {
  const SOCKET socket = ::accept(ToSocket(listener), nullptr, nullptr);
  if (socket == INVALID_SOCKET) return {FileDescriptor{}, LastSocketError()};
  FileDescriptor accepted = FromSocket(socket);
  // An accepted socket takes the listener's non-blocking mode on Windows; on Linux it does
  // not, and the connection's code expects it to block.
  u_long off = 0;
  if (::ioctlsocket(socket, FIONBIO, &off) != 0) return {FileDescriptor{}, LastSocketError()};
  return {std::move(accepted), 0};
}

AcceptErrorKind ClassifyAcceptError(int error) {
  switch (error) {
    case EBADF:
    case EFAULT:
    case EINVAL:
    case ENOTSOCK:
    case EOPNOTSUPP:
      return AcceptErrorKind::Fatal;
    case EMFILE:
    case ENOBUFS:
      return AcceptErrorKind::ResourceShortage;
    default:
      return AcceptErrorKind::Transient;
  }
}

SysResult<std::size_t> Send(const FileDescriptor& socket, const void* data, std::size_t length) {
  const SendPiece piece{data, length};
  return SendPieces(socket, &piece, 1);
}

SysResult<std::size_t> SendPieces(const FileDescriptor& socket, const SendPiece* pieces,
                                  std::size_t count) {
  constexpr std::size_t kMaxPieces = 4;
  WSABUF buffers[kMaxPieces];
  DWORD used = 0;
  for (std::size_t i = 0; i < count && i < kMaxPieces; ++i) {
    // WSASend only reads the buffers.
    buffers[i].buf = static_cast<char*>(const_cast<void*>(pieces[i].data));
    buffers[i].len = static_cast<ULONG>(pieces[i].length);
    ++used;
  }
  for (;;) {
    DWORD sent = 0;
    if (::WSASend(ToSocket(socket), buffers, used, &sent, 0, nullptr, nullptr) == 0) {
      return {static_cast<std::size_t>(sent), 0};
    }
    if (int error = LastSocketError(); !SendAgainAfter(socket, error)) return {0, error};
  }
}

// Windows has no limit on the bytes waiting unsent; the send buffer's own size bounds them.
SysStatus SetNotSentLowWater(const FileDescriptor& /*socket*/, int /*bytes*/) {
  return SysStatus{};
}

SysStatus WaitWritable(const FileDescriptor& socket) {
  WSAPOLLFD entry{};
  entry.fd = ToSocket(socket);
  entry.events = POLLWRNORM;
  for (;;) {
    const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(kPeerCheckInterval.count()));
    if (ready > 0) return SysStatus{};
    if (ready == 0) {
      if (const SysStatus peer = CheckPeerAnswers(socket); !peer.ok()) return peer;
      continue;
    }
    if (const int error = LastSocketError(); error != EINTR) return SysStatus{error};
  }
}

SysStatus Connect(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port) {
  const SocketAddress peer(address, port);
  return StatusOf(::connect(ToSocket(socket), peer.Get(), peer.Length()));
}

SysResult<std::size_t> Receive(const FileDescriptor& socket, void* buffer, std::size_t length) {
  const int received = ::recv(ToSocket(socket), static_cast<char*>(buffer),
                              static_cast<int>(std::min<std::size_t>(length, INT_MAX)), 0);
  if (received == SOCKET_ERROR) return {0, LastSocketError()};
  return {static_cast<std::size_t>(received), 0};
}

SysStatus WaitReadable(const FileDescriptor& socket, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  WSAPOLLFD entry{};
  entry.fd = ToSocket(socket);
  entry.events = POLLRDNORM;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return SysStatus{ETIMEDOUT};
    const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(left.count()));
    if (ready > 0) return SysStatus{};
    if (ready < 0) {
      if (const int error = LastSocketError(); error != EINTR) return SysStatus{error};
    }
  }
}

SysStatus ShutdownSending(const FileDescriptor& socket) {
  return StatusOf(::shutdown(ToSocket(socket), SD_SEND));
}

SysStatus SetResetOnClose(const FileDescriptor& socket) {
  const linger abortive{1, 0};
  return StatusOf(::setsockopt(ToSocket(socket), SOL_SOCKET, SO_LINGER,
                               reinterpret_cast<const char*>(&abortive), sizeof abortive));
}

SysStatus AbortConnection(int handle) {
  const linger abortive{1, 0};
  return StatusOf(::setsockopt(ToSocket(handle), SOL_SOCKET, SO_LINGER,
                               reinterpret_cast<const char*>(&abortive), sizeof abortive));
}

SysResult<std::uint16_t> LocalPort(const FileDescriptor& socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(ToSocket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {0, LastSocketError()};
  }
  return {PortOf(address), 0};
}

SysResult<Endpoint> PeerEndpoint(DescriptorTraits::Handle socket) {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getpeername(ToSocket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return {Endpoint{}, LastSocketError()};
  }
  return {Endpoint{AddressOf(address), PortOf(address)}, 0};
}

// Windows has no SIGPIPE: a send to a vanished peer fails with an error.
void IgnoreSigPipe() {}

bool WaitPeerGone(DescriptorTraits::Handle socket, std::chrono::milliseconds timeout) {
  // Winsock has no POLLRDHUP: a FIN shows as readable with nothing to read, which a peek tells
  // apart from bytes the client sent after its request. Behind such bytes a FIN cannot be seen,
  // and the wait then lasts its whole time, as if the client were still there.
  WSAPOLLFD entry{};
  entry.fd = ToSocket(socket);
  entry.events = POLLRDNORM;
  const auto wait = std::max(timeout, std::chrono::milliseconds(0));
  const int ready = ::WSAPoll(&entry, 1, static_cast<INT>(wait.count()));
  if (ready < 0) return false;
  if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
  if (ready == 0) return false;
  char byte = 0;
  if (::recv(ToSocket(socket), &byte, 1, MSG_PEEK) <= 0) return true;
  ::Sleep(static_cast<DWORD>(wait.count()));
  return false;
}

}  // namespace zv
