// The entropy-coded bits of one 16 x 16 MCU of a frame, kept so that a frame whose MCUs are
// mostly unchanged can be written without coding them again.
#pragma once

#include <cstdint>

namespace zv {

// An MCU's code, except the DC difference of its first luminance block, which depends on the
// MCU before it. Its bits are `bitCount` bits starting at the most significant bit of word
// `firstWord` of the store that holds them, running on into the following words.
struct McuCode {
  std::int16_t firstDc = 0;  // quantised DC of the first luminance block
  std::int16_t lastDc = 0;   // quantised DC of the last luminance block
  std::uint32_t bitCount = 0;
  std::uint32_t firstWord = 0;
};

}  // namespace zv
