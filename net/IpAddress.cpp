#include "net/IpAddress.h"

#include <algorithm>

#include "net/SocketAddress.h"

namespace zv {

IpAddress IpAddress::AnyIPv4() { return IpAddress(Family::V4, {}); }

// Winsock's inet_pton and inet_ntop take and write the same literals as Linux's, but only once
// Winsock is started.
std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  StartSockets();
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    const std::string inner(text.substr(1, text.size() - 2));
    std::array<std::uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
    return IpAddress(Family::V6, bytes);
  }
  // inet_pton, unlike inet_aton, takes only the four dotted decimal parts for IPv4.
  const std::string literal(text);
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, literal.c_str(), bytes.data()) == 1) {
    return IpAddress(Family::V4, bytes);
  }
  if (::inet_pton(AF_INET6, literal.c_str(), bytes.data()) == 1) {
    return IpAddress(Family::V6, bytes);
  }
  return std::nullopt;
}

bool IpAddress::IsAny() const {
  const std::size_t size = family_ == Family::V4 ? 4 : 16;
  return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t byte) { return byte == 0; });
}

std::string IpAddress::ToString() const {
  StartSockets();
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AddressFamily(family_), bytes_.data(), text, sizeof text);
  return text;
}

}  // namespace zv
