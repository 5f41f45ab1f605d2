// Lets a notice that may recur many times a second through at most once per interval, and says
// how many times it came since the last line. The time is passed in, so that tests set it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zv {

class NoticeThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit NoticeThrottle(Clock::duration interval) : interval_(interval) {}

  // Counts one occurrence at `now`. When a line is due (the first occurrence, or the first once
  // the interval has passed since the last line), returns how many occurrences it tells of:
  // this one and those held back since the last line. Otherwise nothing.
  std::optional<std::int64_t> Occur(Clock::time_point now);

 private:
  const Clock::duration interval_;
  std::optional<Clock::time_point> lastLine_;
  std::int64_t heldBack_ = 0;
};

}  // namespace zv
