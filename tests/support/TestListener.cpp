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
  const SysResult<std::uint16_t> bound = LocalPort(socket_);
  if (bound.ok()) port_ = bound.value;
}

}  // namespace zv::test
