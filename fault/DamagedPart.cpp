/*
 * Carries out a part's plan: it starts from the whole file, then swaps in a damaged copy or
 * shortens the length, and labels what was done.
 */
#include "fault/DamagedPart.h"

#include "core/Constants.h"
#include "fault/FaultSpec.h"
#include "fault/ScanDamage.h"

namespace zv {

DamagedPart DamagePart(const PartPlan& plan, const std::uint8_t* file, std::size_t size,
                       FaultRandom& random, std::vector<std::uint8_t>& copy) {
  DamagedPart part{file, size, size, {}};
  if (plan.repeat) part.faults = FaultName(FaultKind::Freeze);
  if (plan.damage == PartDamage::None) return part;
  if (!part.faults.empty()) part.faults += ',';
  if (plan.damage == PartDamage::Corrupt) {
    copy.assign(file, file + size);
    CorruptScan(copy, random, kCorruptBytesPerFrame);
    part.data = copy.data();
    part.faults += FaultName(FaultKind::Corrupt);
  } else {
    // A cut needs no copy, as the data still points at the file. TruncatedSize needs at least 2
    // bytes. With Claimed, claimedBytes stays the full size.
    part.bytes = TruncatedSize(size, random);
    if (plan.truncatedLength == TruncatedLength::Sent) part.claimedBytes = part.bytes;
    part.faults += FaultName(FaultKind::Truncate);
  }
  return part;
}

}  // namespace zv
