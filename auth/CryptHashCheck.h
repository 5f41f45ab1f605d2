// Tells a stored crypt(3) hash from anything else that a password file's line may hold: above
// all a clear-text password, which must never be taken for a hash; and a hash too costly to
// check on every request from one that is not.
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/Error.h"

namespace zv {

class CryptHashCheck {
 public:
  // A check of a hash slower than `slowCheck` is reported as a warning.
  explicit CryptHashCheck(std::chrono::milliseconds slowCheck = kSlowHashCheck)
      : slowCheck_(slowCheck) {}

  // Passes when `field` is a usable hash; otherwise the problem says why, in words that quote
  // nothing of it. Its method and cost are read first (auth/HashSetting.h), and a cost beyond the
  // limits is refused before anything is hashed. Its hash part must be in crypt's alphabet and of
  // the length its method makes. The first hash of each method and cost is hashed once, which
  // checks it in full and times it; a check slower than `slowCheck`, and a weak method, add a
  // warning to `warnings`. So checking a long file costs one hash per method and cost.
  Status Check(const std::string& field, std::vector<std::string>& warnings);

 private:
  std::chrono::milliseconds slowCheck_;
  // The methods of which one hash has been checked in full.
  std::set<std::string, std::less<>> checkedMethods_;
  // The methods and costs already timed.
  std::set<std::string, std::less<>> timedCosts_;
};

}  // namespace zv
