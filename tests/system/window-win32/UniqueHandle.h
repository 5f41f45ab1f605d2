// A move-only owner of a kernel object's handle (a process, a thread, a pipe's end, a file).
#pragma once

#include <utility>

#include "core/win32/Windows.h"

namespace zv::test {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  // Takes `handle`; nullptr and INVALID_HANDLE_VALUE, which calls return for failure, hold none.
  explicit UniqueHandle(HANDLE handle)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] bool Valid() const { return handle_ != nullptr; }
  [[nodiscard]] HANDLE Get() const { return handle_; }
  void Reset() {
    if (handle_ != nullptr) ::CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace zv::test
