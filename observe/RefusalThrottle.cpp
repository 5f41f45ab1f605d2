/*
 * Decides whether a refusal gets a log line, with separate timing and counts for each reason.
 */
#include "observe/RefusalThrottle.h"

namespace zv {

std::optional<std::int64_t> RefusalThrottle::Admit(Refusal reason,
                                                   std::chrono::steady_clock::time_point now) {
  Reason& state = reasons_.at(static_cast<std::size_t>(reason));
  // Left-out refusals do not move lastLogged, so a steady stream still gets its line once the
  // interval has passed.
  if (state.lastLogged && now - *state.lastLogged < interval_) {
    ++state.suppressed;
    return std::nullopt;
  }
  const std::int64_t suppressed = state.suppressed;
  state.lastLogged = now;
  state.suppressed = 0;
  return suppressed;
}

}  // namespace zv
