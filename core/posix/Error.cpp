#include "core/Error.h"

#include <cstring>

namespace zv {

std::string SysStatus::Message() const {
  char buffer[256];
  // The GNU strerror_r returns its text, which may or may not be in `buffer`.
  return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace zv
