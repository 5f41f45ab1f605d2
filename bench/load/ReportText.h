// What the load clients' reports are written with: printf into a string, the spread and median
// of a sample, and JSON's strings, numbers that may be missing and spreads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::load {

// printf into a std::string, a line of up to 511 characters at a time.
template <class... Args>
void Append(std::string& out, const char* format, Args... args) {
  char line[512];
  const int length = std::snprintf(line, sizeof line, format, args...);
  if (length > 0) out.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
}

// The 50th, 99th and 100th percentiles (nearest rank) of a sample.
struct Spread {
  double p50 = 0.0;
  double p99 = 0.0;
  double max = 0.0;
};

// Nullopt for an empty sample.
std::optional<Spread> SpreadOf(std::vector<double> values);

// The median of a sorted sample; 0 for an empty one.
double Median(const std::vector<double>& sorted);

// A JSON string of text that needs no more than quotes and backslashes escaped, with control
// characters dropped.
std::string JsonString(std::string_view text);

// ,"NAME_p50":…,"NAME_p99":…,"NAME_max":… (each null without a spread).
void AppendSpread(std::string& out, std::string_view name, const std::optional<Spread>& spread);

// ,"NAME":… (null without a value).
void AppendOptional(std::string& out, std::string_view name, const std::optional<double>& value);

}  // namespace zv::load
