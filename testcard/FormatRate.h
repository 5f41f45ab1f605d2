#pragma once

#include <cstdint>
#include <string>

namespace zv {

// The display text of a data rate in bytes per second: "N octets/s" below 1024, then Kb/s, Mb/s
// and Gb/s, each step rounded half up from the step before it.
std::string FormatRate(std::int32_t rateBytesPerSec);

}  // namespace zv
