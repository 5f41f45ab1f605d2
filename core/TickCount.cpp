/*
 * Reads the steady clock in milliseconds; unsigned subtraction of two readings stays right across
 * one wrap.
 */
#include "core/TickCount.h"

#include <chrono>

namespace zv {

std::uint32_t GetTickCount() {
  const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
}

}  // namespace zv
