// The average data rate of a connection, as its frames show it.
#pragma once

#include <chrono>
#include <cstdint>

namespace zv {

// The bytes sent per second over the whole seconds that have passed: `byteTotal` divided by the
// whole seconds in `elapsed`, rounded down. 0 until a whole second has passed.
std::int64_t AverageRate(std::int64_t byteTotal, std::chrono::steady_clock::duration elapsed);

}  // namespace zv
