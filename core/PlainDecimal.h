// A number as the command line writes it: plain digits with at most one decimal point, no sign,
// no exponent, no spaces, read the same whatever the locale.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace zv {

inline std::optional<double> ParsePlainDecimal(std::string_view text) {
  const bool plain = std::count(text.begin(), text.end(), '.') <= 1 &&
                     std::any_of(text.begin(), text.end(), [](char c) { return c != '.'; }) &&
                     std::all_of(text.begin(), text.end(),
                                 [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  if (!plain) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc() || next != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace zv
