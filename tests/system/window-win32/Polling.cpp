/*
 * Runs the condition on the caller's own thread, sleeping between checks.
 */
#include "tests/system/window-win32/Polling.h"

#include <thread>

namespace zv::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kStep{20};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Comes before the deadline test, so a zero timeout still checks once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kStep);
  }
}

}  // namespace zv::test
