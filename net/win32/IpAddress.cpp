/*
 * Parses address text into a family and sixteen bytes and formats them back, both directions
 * calling StartWinsock before any conversion.
 */
#include "net/IpAddress.h"

#include "net/win32/Winsock.h"

namespace zv {

// As on Linux, with Winsock's inet_pton and inet_ntop, which take the same literals; they
// need Winsock started.
std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  StartWinsock();
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    const std::string inner(text.substr(1, text.size() - 2));
    std::array<std::uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
    return IpAddress(Family::V6, bytes);
  }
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

std::string IpAddress::ToString() const {
  StartWinsock();
  // Holds the longest IPv6 text with its terminator, so IPv4 fits too.
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(family_ == Family::V4 ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
  return text;
}

}  // namespace zv
