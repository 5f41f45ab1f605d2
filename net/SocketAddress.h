// The system's socket addresses, written once for every system: an IpAddress and a port as bind
// and connect take them, and the port of an address the system gives back.
#pragma once

#include <cstdint>

#include "net/IpAddress.h"

// The one place where the code of net/ that is the same on every system chooses the system's
// socket headers; everything else that differs is in net/posix/ and net/win32/.
#if defined(_WIN32)
#include "net/win32/Winsock.h"
#else
#include "net/posix/SocketHeaders.h"
#endif

namespace zv {

// The system's address family of an IpAddress family: AF_INET or AF_INET6.
int AddressFamily(IpAddress::Family family);

// The socket address of `port` on `address`.
class SocketAddress {
 public:
  SocketAddress(const IpAddress& address, std::uint16_t port);

  [[nodiscard]] const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
  [[nodiscard]] SocketLength Length() const { return length_; }

 private:
  sockaddr_storage storage_{};
  SocketLength length_ = 0;
};

// The port of an IPv4 or IPv6 socket address, such as getsockname fills in.
std::uint16_t PortOf(const sockaddr_storage& address);

// The address of an IPv4 or IPv6 socket address; an IPv4-mapped IPv6 address (an IPv4 client of
// a dual-stack listener) is given as the IPv4 address it is, as people write it.
IpAddress AddressOf(const sockaddr_storage& address);

}  // namespace zv
