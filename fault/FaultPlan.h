// The faults of a run (--fault, --fault-share, --seed), shared by every camera and connection,
// and the choice of what each connection gets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fault/ConnectionFaults.h"
#include "fault/FaultSpec.h"
#include "fault/RebootCycle.h"

namespace zv {

struct FaultPlan {
  std::vector<FaultSpec> faults;
  // The share of connections that get the faults, chosen per connection: 0 < share <= 1.
  double share = 1;
  std::uint64_t seed = 0;

  // The faults of the `order`th connection (from 1) of camera `camera` (from 1): all of them,
  // or none for a connection left out of the share. The same seed, camera and order always
  // give the same faults and the same random choices after.
  // A reboot is the camera's, not a connection's: it is left out here.
  [[nodiscard]] ConnectionFaults For(std::uint64_t camera, std::uint64_t order) const;

  // The faults of the `order`th RTSP session (from 1) of camera `camera`: as For, from random
  // sequences of their own, so that a session does not repeat the choices of the HTTP connection
  // of the same order. Only the faults that act on frames mean anything there (stall, freeze,
  // corrupt, truncate, jitter); the session asks for no others.
  [[nodiscard]] ConnectionFaults ForRtspSession(std::uint64_t camera, std::uint64_t order) const;

  // The camera's reboots, from the first reboot fault; nothing without one.
  [[nodiscard]] std::optional<RebootCycle> Reboot() const;
};

}  // namespace zv
