// What the first part of a stored crypt hash says: its method, and the cost it asks of every
// check. It is read before anything is hashed, so that a line asking for more work than the
// limits of core/Constants.h is refused without ever being run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace zv {

// Whether a method accepted here is still a fitting one for new hashes.
enum class HashStrength { Fitting, Weak };

class HashSetting {
 public:
  // Reads the method and cost of `field`, a whole stored hash. Fails, in words that quote
  // nothing of it, when the field is empty, a clear-text password, a hash of a method not taken
  // here (named when it is a known one: Apache's MD5 and SHA-1, traditional and extended DES,
  // NT-hash, ...), a setting that is not well formed, or a cost beyond the limits. Taken are
  // MD5-crypt ($1$, weak), bcrypt ($2a$, $2b$, $2y$), SHA-256-crypt ($5$), SHA-512-crypt ($6$),
  // yescrypt ($y$), GOST yescrypt ($gy$) and scrypt ($7$). The hash part after the last '$' is
  // not looked at; see TailWellFormed.
  static Result<HashSetting> Parse(std::string_view field);

  // The method's name for people, e.g. "SHA-512-crypt ($6$)".
  [[nodiscard]] const std::string& Name() const { return name_; }
  // The method's prefix, e.g. "$6$".
  [[nodiscard]] const std::string& Method() const { return method_; }
  // The method and its cost without the salt, e.g. "$6$rounds=10000" or "$2b$12": hashes with
  // one key cost the same to check.
  [[nodiscard]] const std::string& CostKey() const { return costKey_; }
  [[nodiscard]] HashStrength Strength() const { return strength_; }
  // The length of the text after the last '$' that every hash of the method has.
  [[nodiscard]] std::size_t TailLength() const { return tailLength_; }
  // Whether `tail` (the text after the last '$', of TailLength()) holds only what crypt writes
  // there: its base-64 digits, and for bcrypt a last salt digit whose unused bits are zero
  // (crypt would change another one, so the stored hash could never match).
  [[nodiscard]] bool TailWellFormed(std::string_view tail) const;

 private:
  HashSetting() = default;

  std::string name_;
  std::string method_;
  std::string costKey_;
  HashStrength strength_ = HashStrength::Fitting;
  std::size_t tailLength_ = 0;
};

}  // namespace zv
