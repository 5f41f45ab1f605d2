#include "net/IpAddress.h"

#include <algorithm>

namespace zv {

// The members that need nothing from the system; reading and writing literals is each
// system's own (posix/, win32/).
IpAddress IpAddress::AnyIPv4() { return IpAddress(Family::V4, {}); }

bool IpAddress::IsAny() const {
  const std::size_t size = family_ == Family::V4 ? 4 : 16;
  return std::all_of(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size),
                     [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace zv
