#include "testcard/FormatRate.h"

namespace zv {

std::string FormatRate(std::int32_t rateBytesPerSec) {
  // 64-bit steps, so that adding the half unit to the largest rate cannot overflow.
  const std::int64_t bytes = rateBytesPerSec;
  if (bytes < 1024) return std::to_string(bytes) + " octets/s";
  const std::int64_t kilo = (bytes + 512) / 1024;
  if (kilo < 1024) return std::to_string(kilo) + " Kb/s";
  const std::int64_t mega = (kilo + 512) / 1024;
  if (mega < 1024) return std::to_string(mega) + " Mb/s";
  return std::to_string((mega + 512) / 1024) + " Gb/s";
}

}  // namespace zv
