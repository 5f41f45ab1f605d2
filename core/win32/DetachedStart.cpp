#include "core/DetachedStart.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "core/Latch.h"

namespace zv {

SysStatus StartDetached(void (*body)(void*), void* argument, std::size_t /*stackBytes*/) {
  // Windows reserves a thread's stack without committing it, so the default size costs nothing
  // at the start, and std::thread is kept. The new thread waits until it has been detached, so
  // that it cannot have ended while the detach still uses it.
  auto detached = std::make_shared<Latch>(1);
  try {
    std::thread([body, argument, detached] {
      detached->Wait();
      body(argument);
    }).detach();
  } catch (const std::system_error& error) {
    return SysStatus{error.code().value() != 0 ? error.code().value() : EAGAIN};
  }
  detached->CountDown();
  return SysStatus{};
}

}  // namespace zv
