/*
 * Keeps two tables under one mutex, failures and trust, each a hash map paired with a list of its
 * keys, oldest first. Every map entry holds the iterator of its own list node, so map and list
 * must gain and lose networks together. Reserve and both Record methods read the clock under the
 * lock and drop expired networks before looking anything up; RecordFailure lengthens the delays
 * that Reserve later hands out.
 */
#include "auth/LoginBackoff.h"

#include <algorithm>
#include <utility>

#include "core/Constants.h"

namespace zv {

BackoffPolicy DefaultBackoffPolicy() {
  return {kLoginBackoffFirst, kLoginBackoffCap, kLoginBackoffForgetAfter, kLoginBackoffNetworks};
}

LoginBackoff::LoginBackoff(BackoffPolicy policy, Clock clock)
    : policy_(policy), clock_(std::move(clock)) {}

// Doubling stops once the cap is reached, so a large count cannot overflow. With first 500 ms and
// cap 3 s, failures 1 to 4 give 500, 1000, 2000 and 3000 ms.
std::chrono::milliseconds LoginBackoff::DelayAfter(int failures) const {
  if (failures <= 0 || policy_.first.count() <= 0) return std::chrono::milliseconds(0);
  std::chrono::milliseconds delay = policy_.first;
  for (int n = 1; n < failures && delay < policy_.cap; ++n) delay *= 2;
  return std::min(delay, policy_.cap);
}

void LoginBackoff::Forget(std::chrono::steady_clock::time_point now) {
  while (!byAge_.empty()) {
    const auto oldest = entries_.find(byAge_.front());
    // The list is in time order, so the first young entry ends the scan.
    if (now - oldest->second.lastFailure < policy_.forgetAfter) break;
    entries_.erase(oldest);
    byAge_.pop_front();
  }
  while (!trustByAge_.empty()) {
    const auto oldest = trusted_.find(trustByAge_.front());
    if (now - oldest->second.lastSuccess < policy_.forgetAfter) break;
    trusted_.erase(oldest);
    trustByAge_.pop_front();
  }
}

std::optional<LoginBackoff::Slot> LoginBackoff::Reserve(const IpAddress& network) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  Forget(now);
  const auto found = entries_.find(network);
  if (found == entries_.end()) {
    Slot slot;
    slot.trusted = trusted_.contains(network);
    return slot;
  }
  Entry& entry = found->second;
  const auto delay = DelayAfter(entry.failures);
  // With a 2 s delay, an 8 s cap and a failure just now, simultaneous attempts get waits of 2, 4,
  // 6 and 8 s; the fifth would need 10 s and is refused.
  const auto start = std::max({now, entry.lastFailure + delay, entry.nextStart});
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(start - now);
  if (wait > policy_.cap) return std::nullopt;
  // Set only after the cap test, so refused attempts do not push later ones back.
  entry.nextStart = start + delay;
  Slot slot;
  slot.wait = wait;
  slot.penalized = true;
  return slot;
}

void LoginBackoff::RecordFailure(const IpAddress& network) {
  if (policy_.capacity == 0 || policy_.first.count() <= 0) return;
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  Forget(now);
  auto found = entries_.find(network);
  if (found == entries_.end()) {
    if (entries_.size() >= policy_.capacity) {
      // The key refers into the list node, so the map entry goes first.
      entries_.erase(byAge_.front());
      byAge_.pop_front();
    }
    found = entries_.emplace(network, Entry{}).first;
    found->second.age = byAge_.insert(byAge_.end(), network);
  } else {
    // Splicing moves the node without invalidating the stored iterator.
    byAge_.splice(byAge_.end(), byAge_, found->second.age);
  }
  if (const auto trust = trusted_.find(network); trust != trusted_.end()) {
    trustByAge_.erase(trust->second.age);
    trusted_.erase(trust);
  }
  Entry& entry = found->second;
  // Counted up to where the wait stops growing, so that it cannot overflow.
  if (DelayAfter(entry.failures) < policy_.cap) ++entry.failures;
  entry.lastFailure = now;
}

void LoginBackoff::RecordSuccess(const IpAddress& network) {
  if (policy_.capacity == 0) return;
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  Forget(now);
  if (entries_.contains(network)) return;
  auto found = trusted_.find(network);
  if (found == trusted_.end()) {
    if (trusted_.size() >= policy_.capacity) {
      trusted_.erase(trustByAge_.front());
      trustByAge_.pop_front();
    }
    found = trusted_.emplace(network, Trust{}).first;
    found->second.age = trustByAge_.insert(trustByAge_.end(), network);
  } else {
    trustByAge_.splice(trustByAge_.end(), trustByAge_, found->second.age);
  }
  found->second.lastSuccess = now;
}

int LoginBackoff::Failures(const IpAddress& network) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(network);
  if (found == entries_.end()) return 0;
  // Being const, this cannot call Forget, so it tests expiry itself.
  if (clock_() - found->second.lastFailure >= policy_.forgetAfter) return 0;
  return found->second.failures;
}

// Counts the failure table only, including expired entries not yet dropped.
std::size_t LoginBackoff::Size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace zv
