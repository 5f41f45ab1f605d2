// A listening socket of a test's own on an ephemeral port of every local IPv4 address: to hold a
// port the server must fail to take, or to accept a connection a test hands to a worker.
#pragma once

#include <cstdint>
#include <optional>

#include "net/FileDescriptor.h"

namespace zv::test {

class TestListener {
 public:
  enum class AddressReuse { Off, On };

  explicit TestListener(AddressReuse reuse = AddressReuse::Off);

  // Whether every step succeeded; the port is 0 otherwise.
  [[nodiscard]] bool Listening() const { return port_ != 0; }
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] const FileDescriptor& Socket() const { return socket_; }

 private:
  FileDescriptor socket_;
  std::uint16_t port_ = 0;
};

// A listener whose neighbouring ports, one below and one above, could be bound a moment ago:
// three cameras from the port below find the middle one's port taken and the others free. None
// such port came in a few tries.
std::optional<TestListener> ListenerBetweenFreePorts();

}  // namespace zv::test
