// When a camera under a reboot fault goes down and comes back: down for `down` at every
// multiple of `every` after it first listened, so that the times do not drift however long
// each restart took. Pure: the listener asks it and keeps the clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace zv {

struct RebootCycle {
  using Clock = std::chrono::steady_clock;

  std::chrono::milliseconds every{0};
  // Shorter than `every`, which the command line checks.
  std::chrono::milliseconds down{0};

  // When the `reboot`th reboot (from 1) of a camera that first listened at `start` begins.
  [[nodiscard]] Clock::time_point DownAt(Clock::time_point start, std::int64_t reboot) const {
    return start + every * reboot;
  }
  // When it listens again after it.
  [[nodiscard]] Clock::time_point UpAt(Clock::time_point start, std::int64_t reboot) const {
    return DownAt(start, reboot) + down;
  }
  // The first reboot that has not begun by `now`: a listener that fell behind skips those it
  // missed rather than going down at once again and again.
  [[nodiscard]] std::int64_t NextAfter(Clock::time_point start, Clock::time_point now) const {
    if (now < start) return 1;
    return (now - start) / every + 1;
  }
};

}  // namespace zv
