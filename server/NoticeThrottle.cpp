#include "server/NoticeThrottle.h"

namespace zv {

std::optional<std::int64_t> NoticeThrottle::Occur(Clock::time_point now) {
  if (lastLine_ && now - *lastLine_ < interval_) {
    ++heldBack_;
    return std::nullopt;
  }
  lastLine_ = now;
  const std::int64_t told = heldBack_ + 1;
  heldBack_ = 0;
  return told;
}

}  // namespace zv
