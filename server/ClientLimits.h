// How many connections the listener serves at once: in all, and from one client's network
// (IpAddress::ClientNetwork). Nothing means no limit, which is the default.
#pragma once

#include <cstddef>
#include <optional>

namespace zv {

struct ClientLimits {
  std::optional<std::size_t> total;
  std::optional<std::size_t> perNetwork;

  [[nodiscard]] bool Any() const { return total.has_value() || perNetwork.has_value(); }
};

}  // namespace zv
