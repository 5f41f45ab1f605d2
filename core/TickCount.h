#pragma once

#include <cstdint>

namespace zv {

// Milliseconds of the monotonic clock, truncated to 32 bits: wraps after about 49.7 days.
std::uint32_t GetTickCount();

}  // namespace zv
