// How old a frame is when the client has it: the client's arrival time on the server's own
// clock (core/TickCount.h: milliseconds of the monotonic clock, cut to 32 bits) less the clock
// the card shows, which the server read when it drew the frame. Both run on the same machine's
// monotonic clock, so the difference needs no synchronising; both are whole milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace zv::load {

// The server's tick count at `at`.
inline std::uint32_t TickOf(std::chrono::steady_clock::time_point at) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

// Both clocks wrap at 2^32 milliseconds; the difference is right across a wrap as well.
inline std::int32_t FrameAgeMs(std::uint32_t drawnTickMs,
                               std::chrono::steady_clock::time_point arrival) {
  return static_cast<std::int32_t>(TickOf(arrival) - drawnTickMs);
}

}  // namespace zv::load
