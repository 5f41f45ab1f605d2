// The owner of a kernel object's handle (a process, a thread, a pipe's end, a file).
#pragma once

#include "core/UniqueHandle.h"
#include "core/win32/Windows.h"

namespace zv::test {

struct KernelHandleTraits {
  using Handle = HANDLE;
  static constexpr Handle Invalid() noexcept { return nullptr; }
  static void Release(Handle handle) noexcept { ::CloseHandle(handle); }
};

using KernelHandle = UniqueHandle<KernelHandleTraits>;

// Takes what a call returned: nullptr and INVALID_HANDLE_VALUE, which calls return for failure,
// hold none.
inline KernelHandle OwnHandle(HANDLE handle) {
  return KernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace zv::test
