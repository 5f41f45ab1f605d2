// Tells a stored crypt(3) hash from anything else that a password file's line may hold: above
// all a clear-text password, which must never be taken for a hash.
#pragma once

#include <map>
#include <string>

#include "core/Error.h"

namespace zv {

class CryptHashCheck {
 public:
  // Passes when `field` is a usable hash; otherwise the problem says why, in words that quote
  // nothing of it. It must be of the modular form "$method$...", of a method the system's crypt
  // knows and has, in crypt's own alphabet, and its hash part must have the length that method
  // makes. The first field of each method is hashed once to learn that length (and checked in
  // full); the others are only measured, so checking a long file costs one hash per method.
  Status Check(const std::string& field);

 private:
  // For each method seen, the length of the text after a hash's last '$'.
  std::map<std::string, std::size_t, std::less<>> tailLengths_;
};

}  // namespace zv
