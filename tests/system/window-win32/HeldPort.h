// A port another program holds: a socket bound to it on every IPv4 address and listening,
// without SO_REUSEADDR (nor SO_EXCLUSIVEADDRUSE), as most programs bind. The system chooses the
// port.
#pragma once

#include <cstdint>

#include "tests/system/window-win32/TestSocket.h"

namespace zv::test {

class HeldPort {
 public:
  HeldPort();

  [[nodiscard]] bool Listening() const { return port_ != 0; }
  [[nodiscard]] std::uint16_t Port() const { return port_; }

 private:
  TestSocket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace zv::test
