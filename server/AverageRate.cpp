/*
 * Divides by whole seconds: 5000 bytes in 2.9 s give 2500, in 0.9 s 0.
 */
#include "server/AverageRate.h"

namespace zv {

std::int64_t AverageRate(std::int64_t byteTotal, std::chrono::steady_clock::duration elapsed) {
  const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return wholeSeconds > 0 ? byteTotal / wholeSeconds : 0;
}

}  // namespace zv
