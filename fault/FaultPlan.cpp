#include "fault/FaultPlan.h"

namespace zv {

ConnectionFaults FaultPlan::For(std::uint64_t camera, std::uint64_t order) const {
  FaultRandom random(seed, camera, order);
  // The first draw decides the share, whatever the faults, so that the choices after it are
  // the same for a connection in the share whatever the share is.
  const bool chosen = random.Uniform() < share;
  if (!chosen || faults.empty()) return {};
  return ConnectionFaults(faults, random);
}

}  // namespace zv
