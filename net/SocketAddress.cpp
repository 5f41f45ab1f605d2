/*
 * Translates between an IpAddress with its port and the system's socket address structures,
 * choosing the IPv4 or IPv6 layout by the family in both directions.
 */
#include "net/SocketAddress.h"

#include <cstring>

namespace zv {

int AddressFamily(IpAddress::Family family) {
  return family == IpAddress::Family::V4 ? AF_INET : AF_INET6;
}

SocketAddress::SocketAddress(const IpAddress& address, std::uint16_t port) {
  if (address.GetFamily() == IpAddress::Family::V4) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage_);
    v4.sin_family = AF_INET;
    // The bytes are in network order already and are copied as they stand; only the port needs
    // htons.
    std::memcpy(&v4.sin_addr, address.Bytes(), sizeof v4.sin_addr);
    v4.sin_port = htons(port);
    length_ = sizeof v4;
    return;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(storage_);
  v6.sin6_family = AF_INET6;
  std::memcpy(&v6.sin6_addr, address.Bytes(), sizeof v6.sin6_addr);
  v6.sin6_port = htons(port);
  length_ = sizeof v6;
}

std::uint16_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  // Whatever is not AF_INET6 is read as IPv4, so the caller must pass an address of one of the two
  // families.
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

IpAddress AddressOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    const IpAddress full = IpAddress::FromBytes(
        IpAddress::Family::V6, reinterpret_cast<const std::uint8_t*>(&v6.sin6_addr));
    const IpAddress network = full.ClientNetwork();
    return network.GetFamily() == IpAddress::Family::V4 ? network : full;
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  return IpAddress::FromBytes(IpAddress::Family::V4,
                              reinterpret_cast<const std::uint8_t*>(&v4.sin_addr));
}

}  // namespace zv
