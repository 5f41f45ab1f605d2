#include "http/LingeringClose.h"

#include <array>
#include <chrono>
#include <cstddef>

#include "core/Constants.h"
#include "net/Socket.h"

namespace zv {

SysStatus CloseAfterReply(const FileDescriptor& socket) {
  if (const SysStatus shut = ShutdownSending(socket); !shut.ok()) return shut;
  const auto deadline = std::chrono::steady_clock::now() + kCloseLingerTime;
  std::array<char, 4096> scratch;
  std::size_t dropped = 0;
  while (dropped < kCloseLingerLimitBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time allowed has run out: the reply has had its chance.
    if (!WaitReadable(socket, left).ok()) return {};
    const SysResult<std::size_t> received = Receive(socket, scratch.data(), scratch.size());
    if (!received.ok()) return SysStatus{received.error};
    if (received.value == 0) return {};
    dropped += received.value;
  }
  return {};
}

}  // namespace zv
