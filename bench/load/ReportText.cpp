/*
 * Reduces samples to a few figures and appends values to a caller's string as JSON members. Each
 * member starts with a comma, so the object must already hold one. A missing value becomes null,
 * which keeps the keys the same.
 */
#include "bench/load/ReportText.h"

#include <cmath>

namespace zv::load {

std::optional<Spread> SpreadOf(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // Ranks count from 1: of 4 values, p50 takes ceil(2.0), the 2nd smallest, and p99 ceil(3.96),
  // the 4th.
  const auto rank = [&](double percent) {
    const auto index =
        static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
  };
  return Spread{rank(50.0), rank(99.0), values.back()};
}

double Median(const std::vector<double>& sorted) {
  if (sorted.empty()) return 0.0;
  const std::size_t middle = sorted.size() / 2;
  // An even count averages the middle two: 1, 2, 3, 10 gives 2.5, where SpreadOf's p50 is 2.
  return sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) >= 0x20) {
      // Compared as unsigned, or UTF-8 bytes from 0x80 up could count as negative and be dropped.
      out += c;
    }
  }
  out += '"';
  return out;
}

void AppendSpread(std::string& out, std::string_view name, const std::optional<Spread>& spread) {
  if (!spread) {
    Append(out, ",\"%.*s_p50\":null,\"%.*s_p99\":null,\"%.*s_max\":null",
           static_cast<int>(name.size()), name.data(), static_cast<int>(name.size()), name.data(),
           static_cast<int>(name.size()), name.data());
    return;
  }
  Append(out, ",\"%.*s_p50\":%.3f,\"%.*s_p99\":%.3f,\"%.*s_max\":%.3f",
         static_cast<int>(name.size()), name.data(), spread->p50, static_cast<int>(name.size()),
         name.data(), spread->p99, static_cast<int>(name.size()), name.data(), spread->max);
}

void AppendOptional(std::string& out, std::string_view name, const std::optional<double>& value) {
  if (value) {
    Append(out, ",\"%.*s\":%.4f", static_cast<int>(name.size()), name.data(), *value);
  } else {
    Append(out, ",\"%.*s\":null", static_cast<int>(name.size()), name.data());
  }
}

}  // namespace zv::load
