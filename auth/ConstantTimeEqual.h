// Comparing a computed password hash with the stored one without telling, by the time taken,
// how many leading characters matched.
#pragma once

#include <string_view>

namespace zv {

// Whether `a` and `b` hold the same bytes. Strings of equal length are compared in full, every
// byte of them, whatever differs first; strings of different lengths are unequal at once (the
// lengths of hashes of one method are no secret).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace zv
