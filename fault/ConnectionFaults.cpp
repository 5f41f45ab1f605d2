/*
 * Answers the stream worker's questions about one connection by walking its list of faults and
 * merging what they ask for. Names, HeadDelay and BytesPerSecond only read the list. BeforePart
 * and AfterPartSent work as a pair around each part: a freeze noted in frozenUntil_ after one part
 * makes the next calls to BeforePart ask for repeats until its time has passed. Both calls and the
 * random sequence carry state forward, so parts must be asked about in sending order.
 */
#include "fault/ConnectionFaults.h"

#include <algorithm>
#include <utility>

namespace zv {

ConnectionFaults::ConnectionFaults(std::vector<FaultSpec> faults, FaultRandom random)
    : faults_(std::move(faults)), random_(random) {}

std::string ConnectionFaults::Names() const {
  std::string names;
  std::vector<FaultKind> named;
  for (const FaultSpec& fault : faults_) {
    if (std::find(named.begin(), named.end(), fault.kind) != named.end()) continue;
    named.push_back(fault.kind);
    if (!names.empty()) names += ',';
    names += FaultName(fault.kind);
  }
  return names;
}

std::chrono::milliseconds ConnectionFaults::HeadDelay() const {
  std::chrono::milliseconds delay{0};
  for (const FaultSpec& fault : faults_) {
    if (fault.kind == FaultKind::LateHead) delay = std::max(delay, fault.duration);
  }
  return delay;
}

std::optional<std::int64_t> ConnectionFaults::BytesPerSecond() const {
  std::optional<std::int64_t> rate;
  for (const FaultSpec& fault : faults_) {
    if (fault.kind == FaultKind::Bandwidth) {
      // The first limit is compared with itself, then each later one can only lower it: 2000000
      // followed by 500000 gives 500000.
      rate = std::min(rate.value_or(fault.bytesPerSecond), fault.bytesPerSecond);
    }
  }
  return rate;
}

PartPlan ConnectionFaults::BeforePart(std::int64_t part, Clock::time_point now) {
  PartPlan plan;
  // A freeze repeats the part before; the first part has none.
  if (frozenUntil_) {
    if (part > 1 && now < *frozenUntil_) {
      plan.repeat = true;
    } else {
      frozenUntil_.reset();
    }
  }
  // Every fault draws the same numbers for a part whatever the others decide, so that adding
  // one fault does not change the choices of another at the same place.
  for (const FaultSpec& fault : faults_) {
    switch (fault.kind) {
      case FaultKind::Jitter:
        // Below leaves out its bound, so the 1 added lets the full duration come up: 100ms draws
        // from 0 to 100. Several jitters add up.
        plan.delay += std::chrono::milliseconds(
            random_.Below(static_cast<std::uint64_t>(fault.duration.count()) + 1));
        break;
      case FaultKind::Corrupt:
        // Chance stands first in the condition because a short circuit on the damage test would
        // skip its draw. The first fault to hit decides the damage.
        if (random_.Chance(fault.probability) && plan.damage == PartDamage::None) {
          plan.damage = PartDamage::Corrupt;
        }
        break;
      case FaultKind::Truncate:
        if (random_.Chance(fault.probability) && plan.damage == PartDamage::None) {
          plan.damage = PartDamage::Truncate;
          plan.truncatedLength = fault.length;
        }
        break;
      default:
        break;
    }
  }
  return plan;
}

AfterPart ConnectionFaults::AfterPartSent(std::int64_t part, Clock::time_point now) {
  AfterPart after;
  for (const FaultSpec& fault : faults_) {
    // Kinds that take no part count keep 0 here, so they pass this test after the response head
    // and fall through to the default case.
    if (fault.afterParts != part) continue;
    switch (fault.kind) {
      case FaultKind::Drop:
        if (after.end == StreamEnd::None) after.end = StreamEnd::Drop;
        break;
      case FaultKind::Reset:
        if (after.end == StreamEnd::None) after.end = StreamEnd::Reset;
        break;
      case FaultKind::Stall:
        after.stall += fault.duration;
        break;
      case FaultKind::Freeze:
        // Overlapping freezes keep the later end, whereas stalls after the same part add up.
        if (part >= 1) frozenUntil_ = std::max(frozenUntil_.value_or(now), now + fault.duration);
        break;
      default:
        break;
    }
  }
  return after;
}

}  // namespace zv
