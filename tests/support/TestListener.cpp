/*
 * Opens listening sockets on ports the system picks, and looks for one whose two neighbours can be
 * bound as well.
 */
#include "tests/support/TestListener.h"

#include <sys/socket.h>

#include "net/Socket.h"

namespace zv::test {

TestListener::TestListener(AddressReuse reuse) {
  SysResult<FileDescriptor> created = CreateTcpSocket();
  if (!created.ok()) return;
  socket_ = std::move(created.value);
  if (reuse == AddressReuse::On && !SetReuseAddress(socket_).ok()) return;
  if (!Bind(socket_, IpAddress::AnyIPv4(), 0).ok() || !Listen(socket_, SOMAXCONN).ok()) return;
  // Asks for the port actually given; `port_` is set last, so it stays 0 if a step fails.
  const SysResult<std::uint16_t> bound = LocalPort(socket_);
  if (bound.ok()) port_ = bound.value;
}

namespace {

// The probe socket closes on return, which frees the port again.
bool PortFree(std::uint16_t port) {
  SysResult<FileDescriptor> probe = CreateTcpSocket();
  return probe.ok() && SetReuseAddress(probe.value).ok() &&
         Bind(probe.value, IpAddress::AnyIPv4(), port).ok();
}

}  // namespace

std::optional<TestListener> ListenerBetweenFreePorts() {
  constexpr int kTries = 50;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    TestListener listener;
    const std::uint16_t port = listener.Port();
    // The bounds keep both neighbours within 1024 to 65535 and also reject port 0 from a failed
    // listener.
    if (port > 1024 && port < 65535 && PortFree(port - 1) && PortFree(port + 1)) return listener;
  }
  return std::nullopt;
}

}  // namespace zv::test
