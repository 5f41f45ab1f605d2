// Keeps the refusals' lines few when a client (or many) is refused over and over: at most one
// line per reason in kRefusalLogInterval, the next one telling how many were left out. Not safe
// across threads by itself: its owner holds a lock around it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "server/ServerEvents.h"

namespace zv {

class RefusalThrottle {
 public:
  explicit RefusalThrottle(std::chrono::steady_clock::duration interval) : interval_(interval) {}

  // Counts one refusal of `reason` at `now`. Returns the number of earlier ones not logged when
  // this one is to be logged; nothing when it is to be left out.
  std::optional<std::int64_t> Admit(Refusal reason, std::chrono::steady_clock::time_point now);

 private:
  struct Reason {
    std::optional<std::chrono::steady_clock::time_point> lastLogged;
    std::int64_t suppressed = 0;
  };
  static constexpr std::size_t kReasons = 2;

  std::chrono::steady_clock::duration interval_;
  std::array<Reason, kReasons> reasons_{};
};

}  // namespace zv
