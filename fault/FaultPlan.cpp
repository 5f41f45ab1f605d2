#include "fault/FaultPlan.h"

namespace zv {

ConnectionFaults FaultPlan::For(std::uint64_t camera, std::uint64_t order) const {
  FaultRandom random(seed, camera, order);
  // The first draw decides the share, whatever the faults, so that the choices after it are
  // the same for a connection in the share whatever the share is.
  const bool chosen = random.Uniform() < share;
  if (!chosen) return {};
  std::vector<FaultSpec> own;
  for (const FaultSpec& fault : faults) {
    if (fault.kind != FaultKind::Reboot) own.push_back(fault);
  }
  if (own.empty()) return {};
  return ConnectionFaults(std::move(own), random);
}

ConnectionFaults FaultPlan::ForRtspSession(std::uint64_t camera, std::uint64_t order) const {
  // Cameras are numbered from 1 to 1000: a bit above them marks the RTSP sessions' sequences.
  constexpr std::uint64_t kRtspSequences = std::uint64_t{1} << 32;
  return For(camera | kRtspSequences, order);
}

std::optional<RebootCycle> FaultPlan::Reboot() const {
  for (const FaultSpec& fault : faults) {
    if (fault.kind == FaultKind::Reboot) return RebootCycle{fault.interval, fault.duration};
  }
  return std::nullopt;
}

}  // namespace zv
