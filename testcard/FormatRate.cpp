#include "testcard/FormatRate.h"

#include <charconv>
#include <cstring>

namespace zv {

namespace {

// Appends `text` at `length` in `buffer`; the buffer holds the longest rate text, so it fits.
std::size_t Append(std::array<char, kRateTextCapacity>& buffer, std::size_t length,
                   std::string_view text) {
  std::memcpy(buffer.data() + length, text.data(), text.size());
  return length + text.size();
}

}  // namespace

std::string_view FormatRate(std::int32_t rateBytesPerSec,
                            std::array<char, kRateTextCapacity>& buffer) {
  // 64-bit steps, so that adding the half unit to the largest rate cannot overflow.
  std::int64_t value = rateBytesPerSec;
  std::string_view unit = " octets/s";
  if (value >= 1024) {
    value = (value + 512) / 1024;
    unit = " Kb/s";
    if (value >= 1024) {
      value = (value + 512) / 1024;
      unit = " Mb/s";
      if (value >= 1024) {
        value = (value + 512) / 1024;
        unit = " Gb/s";
      }
    }
  }
  // Eleven characters at most ("-2147483648"), and the unit nine more.
  const auto digits = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  const std::size_t length =
      Append(buffer, static_cast<std::size_t>(digits.ptr - buffer.data()), unit);
  return {buffer.data(), length};
}

std::string FormatRate(std::int32_t rateBytesPerSec) {
  std::array<char, kRateTextCapacity> buffer{};
  return std::string(FormatRate(rateBytesPerSec, buffer));
}

}  // namespace zv
