// Move-only owner of a file descriptor (a socket, an eventfd, an open file). On Windows every
// descriptor is a Winsock socket.
#pragma once

#include "core/UniqueHandle.h"

namespace zv {

struct DescriptorTraits {
  using Handle = int;
  static constexpr int Invalid() noexcept { return -1; }
  // Each system's socket code defines it: close(2), or closesocket on Windows.
  static void Release(int descriptor) noexcept;
};

using FileDescriptor = UniqueHandle<DescriptorTraits>;

}  // namespace zv
