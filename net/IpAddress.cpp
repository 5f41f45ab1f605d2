/*
 * Turns literals and raw network-order bytes into addresses and back, and reduces a client's
 * address to the network it is counted by. Parse, FromBytes and ClientNetwork fill zeroed 16-byte
 * arrays, of which an IPv4 address uses the first four bytes. The other twelve must stay zero,
 * because the defaulted equality compares all 16.
 */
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

IpAddress IpAddress::FromBytes(Family family, const std::uint8_t* bytes) {
  std::array<std::uint8_t, 16> copy{};
  std::copy_n(bytes, family == Family::V4 ? 4 : 16, copy.begin());
  return IpAddress(family, copy);
}

IpAddress IpAddress::ClientNetwork() const {
  if (family_ == Family::V4) return *this;
  constexpr std::array<std::uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes_.begin())) {
    return FromBytes(Family::V4, bytes_.data() + kMappedPrefix.size());
  }
  std::array<std::uint8_t, 16> prefix{};
  std::copy_n(bytes_.begin(), 8, prefix.begin());
  return IpAddress(Family::V6, prefix);
}

std::size_t IpAddressHash::operator()(const IpAddress& address) const {
  // FNV-1a over the family and the bytes: short, and spreads addresses that differ in any byte.
  std::size_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](std::uint8_t byte) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  };
  // Equality compares the family too, so it is mixed in first. Hashing just the bytes the family
  // uses still agrees with equality, as the unused ones are zero.
  mix(address.GetFamily() == IpAddress::Family::V4 ? 4 : 6);
  const std::size_t size = address.GetFamily() == IpAddress::Family::V4 ? 4 : 16;
  for (std::size_t i = 0; i < size; ++i) mix(address.Bytes()[i]);
  return hash;
}

bool IpAddress::IsAny() const {
  const std::size_t size = family_ == Family::V4 ? 4 : 16;
  return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t byte) { return byte == 0; });
}

std::string IpAddress::ToString() const {
  StartSockets();
  // INET6_ADDRSTRLEN holds the longest literal of either family with its terminator. The buffer
  // starts zeroed, so a conversion that writes nothing gives an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AddressFamily(family_), bytes_.data(), text, sizeof text);
  return text;
}

}  // namespace zv
