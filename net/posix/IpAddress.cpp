/*
 * Converts between address text and a family with sixteen bytes, trying IPv4 before IPv6 and
 * accepting brackets around IPv6 only.
 */
#include "net/IpAddress.h"

#include <arpa/inet.h>

namespace zv {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    // inet_pton needs a terminated string, which a view does not promise; "[::1]" has size 5, so
    // substr(1, 3) copies "::1".
    const std::string inner(text.substr(1, text.size() - 2));
    std::array<std::uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return std::nullopt;
    return IpAddress(Family::V6, bytes);
  }
  // inet_pton, unlike inet_aton, takes only the four dotted decimal parts for IPv4.
  const std::string literal(text);
  // An IPv4 address fills only the first four bytes; the rest stay zero.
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
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(family_ == Family::V4 ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
  return text;
}

}  // namespace zv
