// One Huffman code as it is written: `length` bits, the last of them in the lowest bit of `bits`.
#pragma once

#include <cstdint>

namespace zv {

struct HuffmanCode {
  std::uint32_t bits = 0;
  std::uint32_t length = 0;
};

}  // namespace zv
