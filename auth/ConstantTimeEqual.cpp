#include "auth/ConstantTimeEqual.h"

namespace zv {

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The differences are gathered into a volatile, so that the compiler cannot end the loop at
  // the first one it finds.
  volatile unsigned char differences = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    differences = differences | static_cast<unsigned char>(a[i] ^ b[i]);
  return differences == 0;
}

}  // namespace zv
