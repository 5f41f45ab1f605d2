// An IPv4 or IPv6 address as the listener binds to it, written and read as the usual literals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

class IpAddress {
 public:
  enum class Family { V4, V6 };

  // 0.0.0.0: every local IPv4 address.
  static IpAddress AnyIPv4();

  // A dotted-quad IPv4 literal ("127.0.0.1") or an IPv6 literal ("::1", "2001:db8::7"), the
  // latter also in the brackets of a URL ("[::1]"). Nothing for anything else: host names,
  // short forms such as "127.1", and IPv6 zone suffixes ("fe80::1%eth0") are not addresses here.
  static std::optional<IpAddress> Parse(std::string_view text);

  // The address of `family` whose network-order bytes start at `bytes` (4 or 16 of them).
  static IpAddress FromBytes(Family family, const std::uint8_t* bytes);

  [[nodiscard]] Family GetFamily() const { return family_; }
  // The address in network byte order: 4 bytes for IPv4, 16 for IPv6.
  [[nodiscard]] const std::uint8_t* Bytes() const { return bytes_.data(); }
  // 0.0.0.0 or ::, which stand for every local address of their family.
  [[nodiscard]] bool IsAny() const;
  // The canonical literal, without brackets ("::1", "10.0.0.2").
  [[nodiscard]] std::string ToString() const;
  // The network a client is counted by, for limits and penalties that one host must not dodge
  // by changing its address: an IPv4 address is itself, an IPv6 address stands for its /64 (the
  // least a site is given, so one host can take any address in it), and an IPv4-mapped IPv6
  // address (a dual-stack listener's IPv4 client) is its IPv4 address.
  [[nodiscard]] IpAddress ClientNetwork() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  IpAddress(Family family, const std::array<std::uint8_t, 16>& bytes)
      : family_(family), bytes_(bytes) {}

  Family family_;
  std::array<std::uint8_t, 16> bytes_;
};

// For unordered containers keyed by address.
struct IpAddressHash {
  std::size_t operator()(const IpAddress& address) const;
};

}  // namespace zv
