// A frame as a connection's faults have it sent: the encoder's file as it is, the last file again
// (a freeze), or a damaged copy (corrupt, truncate). The HTTP stream and each RTSP session send
// their parts through this one function, so that both damage the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fault/ConnectionFaults.h"

namespace zv {

struct DamagedPart {
  // What to send: the file itself, or `copy` when damaged.
  const std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  // The length the part claims (a truncation that claims the whole frame's); `bytes` otherwise.
  std::size_t claimedBytes = 0;
  // What was done to the part, as "freeze", "corrupt" or "truncate", joined by commas; empty
  // for a whole, fresh frame.
  std::string faults;
};

// Applies `plan` to the `size` bytes of `file`, which is the frame just made, or under a repeat
// the frame sent last. The damage is done to `copy`, never to the file, so that the encoder's
// file stays whole for the next frame; its random choices come from `random`.
DamagedPart DamagePart(const PartPlan& plan, const std::uint8_t* file, std::size_t size,
                       FaultRandom& random, std::vector<std::uint8_t>& copy);

}  // namespace zv
