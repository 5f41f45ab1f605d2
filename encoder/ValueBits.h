// How a coefficient's value is written after its Huffman code: its size, the number of bits of
// its magnitude, and those bits, a negative value's as the complement of its magnitude.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace zv {

// A value's size in bits 16 and up, its bits below.
using ValueBits = std::uint32_t;

// The values an AC coefficient can take: with a quantisation step of at least 1, the AC
// coefficients of 8-bit samples stay below 1024 in magnitude (about 1020 at the very most).
inline constexpr int kMaxAcMagnitude = 1023;

constexpr ValueBits MakeValueBits(int value) {
  const auto magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  const auto size = static_cast<unsigned>(std::bit_width(magnitude));
  // A negative value minus one, in two's complement, has the complement of the magnitude in
  // its low `size` bits.
  const auto bits = static_cast<unsigned>(value < 0 ? value - 1 : value) & ((1u << size) - 1);
  return (size << 16) | bits;
}

// MakeValueBits of every value from -kMaxAcMagnitude to kMaxAcMagnitude, looked up by the
// value plus kMaxAcMagnitude: one load instead of the arithmetic for every coefficient coded.
using AcValueBitsTable = std::array<ValueBits, 2 * kMaxAcMagnitude + 1>;

constexpr AcValueBitsTable MakeAcValueBitsTable() {
  AcValueBitsTable table{};
  for (std::size_t index = 0; index < table.size(); ++index) {
    table[index] = MakeValueBits(static_cast<int>(index) - kMaxAcMagnitude);
  }
  return table;
}

inline constexpr AcValueBitsTable kAcValueBits = MakeAcValueBitsTable();

}  // namespace zv
