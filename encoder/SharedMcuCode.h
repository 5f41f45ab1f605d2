// An MCU's code whose bits are in a block of their own, which whoever holds the code shares: the
// format's TextMcuCache and every connection whose frame shows that MCU. A block never changes once
// made, so threads read it without a lock, and it lives as long as anyone holds it, whatever the
// cache drops meanwhile. A connection that holds such codes keeps a pointer per MCU instead of a
// copy of its bits.
#pragma once

#include <cstdint>
#include <memory>

#include "encoder/McuCode.h"

namespace zv {

struct SharedMcuCode {
  // Its firstWord is where the bits start in `bits`.
  McuCode code;
  std::shared_ptr<const std::uint64_t[]> bits;
};

}  // namespace zv
