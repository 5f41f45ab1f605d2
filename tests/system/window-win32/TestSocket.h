// The owner of a Winsock socket, for the tests' own listeners and clients, which use Winsock
// directly rather than the program's socket layer. They are made not to be inherited, so that
// the programs a test starts do not hold them open.
#pragma once

#include "core/UniqueHandle.h"
#include "net/win32/Winsock.h"

namespace zv::test {

struct TestSocketTraits {
  using Handle = SOCKET;
  static constexpr Handle Invalid() noexcept { return INVALID_SOCKET; }
  static void Release(Handle socket) noexcept { ::closesocket(socket); }
};

using TestSocket = UniqueHandle<TestSocketTraits>;

}  // namespace zv::test
