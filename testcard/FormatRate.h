#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// Room for the longest rate text, "-2147483648 octets/s", with some to spare.
inline constexpr std::size_t kRateTextCapacity = 24;

// The display text of a data rate in bytes per second: "N octets/s" below 1024, then Kb/s, Mb/s
// and Gb/s, each step rounded half up from the step before it.
std::string FormatRate(std::int32_t rateBytesPerSec);

// The same text written into `buffer`, without allocating, as the frame loop needs it; the view
// points into `buffer`.
std::string_view FormatRate(std::int32_t rateBytesPerSec,
                            std::array<char, kRateTextCapacity>& buffer);

}  // namespace zv
