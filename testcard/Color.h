/*
 * A plain RGB value with 8-bit channels, black unless set, equal only when all three match.
 */
#pragma once

#include <cstdint>

namespace zv {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

}  // namespace zv
