// Thin wrappers over the POSIX socket calls the server makes. Each returns the errno it met
// instead of setting a global, and none can raise SIGPIPE.
#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>

#include "core/Error.h"
#include "net/FileDescriptor.h"
#include "net/IpAddress.h"

namespace zv {

// A TCP stream socket of the family, closed on exec.
SysResult<FileDescriptor> CreateTcpSocket(IpAddress::Family family = IpAddress::Family::V4);

// Lets an IPv6 socket bound to :: take IPv4 connections too (IPV6_V6ONLY off).
SysStatus SetDualStack(const FileDescriptor& socket);

// Lets a new listener take the port while connections of an earlier one wait in TIME_WAIT. A
// port that another socket is listening on still cannot be bound.
SysStatus SetReuseAddress(const FileDescriptor& socket);

// Binds to `port` on `address`, which is of the socket's family; port 0 lets the system choose.
SysStatus Bind(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port);

SysStatus Listen(const FileDescriptor& socket, int backlog);

// The longest queue of pending connections that the system takes (SOMAXCONN).
int MaxListenBacklog();

// Makes calls on the socket return EAGAIN instead of blocking. Accepted sockets do not inherit it.
SysStatus SetNonBlocking(const FileDescriptor& socket);

// Takes the next pending connection; the peer's address is not kept.
SysResult<FileDescriptor> Accept(const FileDescriptor& listener);

// Whether an accept error concerns only the connection being taken, or a shortage that passes,
// so that the listener can go on. `ResourceShortage` asks it to rest a moment first.
enum class AcceptErrorKind { Transient, ResourceShortage, Fatal };
AcceptErrorKind ClassifyAcceptError(int error);

// Sends at most `length` bytes; returns how many the socket layer accepted. Blocks while the
// peer's window is full, for as long as the peer answers (net/PeerWatch.h); fails with
// ETIMEDOUT once a watched peer is taken for gone. Interrupted calls are resumed.
SysResult<std::size_t> Send(const FileDescriptor& socket, const void* data, std::size_t length);

// Sends at most the bytes of `count` buffers, in order, with one call; returns how many the
// socket layer accepted. Blocks and resumes as Send does.
struct SendPiece {
  const void* data;
  std::size_t length;
};
SysResult<std::size_t> SendPieces(const FileDescriptor& socket, const SendPiece* pieces,
                                  std::size_t count);

// Makes the socket count as writable only while fewer than `bytes` of what was sent wait unsent
// in it, and makes a blocking send wait for that too.
SysStatus SetNotSentLowWater(const FileDescriptor& socket, int bytes);

// Waits until the socket is writable, or has failed (the send that follows then fails). Looks
// at the peer of a watched connection once per check interval, and fails with ETIMEDOUT once it
// is taken for gone.
SysStatus WaitWritable(const FileDescriptor& socket);

// Connects to `port` on `address`, which is of the socket's family; blocks until it is made.
SysStatus Connect(const FileDescriptor& socket, const IpAddress& address, std::uint16_t port);

// Receives at most `length` bytes; 0 once the peer has ended the stream. Blocks until some
// arrive.
SysResult<std::size_t> Receive(const FileDescriptor& socket, void* buffer, std::size_t length);

// Waits until the socket has something to receive (or the peer has finished or failed), at most
// `timeout`; fails with ETIMEDOUT when the time passes first.
SysStatus WaitReadable(const FileDescriptor& socket, std::chrono::milliseconds timeout);

// Tells the peer that nothing more will be sent (a FIN after what waits unsent), while the
// socket can still receive.
SysStatus ShutdownSending(const FileDescriptor& socket);

// Makes the socket's close a reset (RST) that drops what waits unsent, instead of an orderly
// FIN: a zero linger time, which both systems honour.
SysStatus SetResetOnClose(const FileDescriptor& socket);

// Resets a connection whose socket another thread owns and may be blocked on: on Linux the peer
// gets a reset (RST) at once, and the owner's waits and sends end with an error. Winsock has no
// such call: there the reset is only arranged for the owner's close, which the owner makes when
// it next looks. `handle` is the owner's descriptor, which it must not close meanwhile.
SysStatus AbortConnection(int handle);

// The local port a socket is bound to.
SysResult<std::uint16_t> LocalPort(const FileDescriptor& socket);

// Where a connection comes from.
struct Endpoint {
  IpAddress address = IpAddress::AnyIPv4();
  std::uint16_t port = 0;
};
// The peer's address and port of a connected socket. The handle's form serves a socket another
// library owns (the RTSP server's clients).
SysResult<Endpoint> PeerEndpoint(DescriptorTraits::Handle socket);
inline SysResult<Endpoint> PeerEndpoint(const FileDescriptor& socket) {
  return PeerEndpoint(socket.Get());
}

// Makes a send to a vanished peer fail with EPIPE instead of killing the process.
void IgnoreSigPipe();

// Waits up to `timeout` (zero: looks once) for the peer to close or reset the connection; true
// once it has. Bytes it sends meanwhile stay unread for whoever reads next. A worker that waits
// for something else on a client's behalf uses it to stop waiting for a client that has left.
bool WaitPeerGone(DescriptorTraits::Handle socket, std::chrono::milliseconds timeout);
inline bool WaitPeerGone(const FileDescriptor& socket, std::chrono::milliseconds timeout) {
  return WaitPeerGone(socket.Get(), timeout);
}

}  // namespace zv
