#include "http/RequestHeadAssembler.h"

#include <algorithm>

#include "core/Constants.h"

namespace zv {

std::size_t RequestHeadAssembler::Room() const { return kRequestHeadLimitBytes - total_; }

HeadAssembly RequestHeadAssembler::Feed(std::string_view bytes) {
  if (state_ != HeadAssembly::Incomplete) return state_;
  const std::string_view taken = bytes.substr(0, std::min(bytes.size(), Room()));
  total_ += taken.size();
  switch (parser_.Feed(taken)) {
    case HeadState::Complete:
      state_ = HeadAssembly::Complete;
      break;
    case HeadState::Malformed:
      state_ = HeadAssembly::Malformed;
      break;
    case HeadState::Incomplete:
      if (Room() == 0) state_ = HeadAssembly::TooLarge;
      break;
  }
  return state_;
}

}  // namespace zv
