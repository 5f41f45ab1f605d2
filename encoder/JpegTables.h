// The stream's file header and the tables the MCU coder needs, taken from libjpeg itself so that
// they cannot drift from what the library writes: the quantisation divisors of the luminance
// blocks and the Huffman codes of the scan.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/HuffmanCode.h"

namespace zv {

class JpegTables {
 public:
  // The tables of the stream's frames, made once on first use from a blank frame compressed by
  // JpegCompressor, and never changed afterwards. Safe to call from any thread. Throws
  // Exception if libjpeg fails or writes a header that this coder cannot follow; a later call
  // tries again.
  static const JpegTables& Get();

  // Reads `header`, a file's bytes from its start at least up to the end of its scan header.
  // Throws Exception unless it describes what the coder produces: one baseline scan of a
  // 640 x 400 frame, luminance sampled 2x2 and two chroma components 1x1.
  explicit JpegTables(std::span<const std::uint8_t> header);

  // From the start of image up to the end of the scan header.
  [[nodiscard]] std::span<const std::uint8_t> Header() const { return header_; }

  // For each coefficient of a luminance block in row order, the factor that libjpeg's float
  // quantiser multiplies it by: one over the quantisation step times the transform's scale.
  [[nodiscard]] const std::array<float, 64>& LumaDivisors() const { return lumaDivisors_; }

  // The code of a luminance DC difference: its size's Huffman code, then its bits.
  [[nodiscard]] HuffmanCode LumaDcDifference(int difference) const {
    return WithValueBits(lumaDc_[static_cast<std::size_t>(ValueSize(difference))], difference);
  }
  // The code of a luminance AC coefficient, not zero, after `run` zeros (0 to 15).
  [[nodiscard]] HuffmanCode LumaAc(int run, int value) const {
    return WithValueBits(lumaAc_[static_cast<std::size_t>((run << 4) | ValueSize(value))], value);
  }
  // The code of sixteen zero luminance AC coefficients that more follow.
  [[nodiscard]] HuffmanCode LumaZeroRun16() const { return lumaAc_[kZeroRun16]; }
  // The code that ends a luminance block whose last coefficients are zero.
  [[nodiscard]] HuffmanCode LumaEndOfBlock() const { return lumaAc_[kEndOfBlock]; }
  // The code of a grey MCU's blue (0) or red (1) chroma block: a DC difference of zero, since
  // every such block is zero, and the end of block.
  [[nodiscard]] HuffmanCode EmptyChromaBlock(std::size_t component) const {
    return emptyChroma_[component];
  }

 private:
  static constexpr std::size_t kEndOfBlock = 0x00;
  static constexpr std::size_t kZeroRun16 = 0xF0;

  // How many bits a value's magnitude takes: 0 for zero.
  static int ValueSize(int value) {
    return std::bit_width(static_cast<unsigned>(value < 0 ? -value : value));
  }
  // A symbol's code followed by the value's bits: a positive value as it is, a negative one as
  // the complement of its magnitude, which is the value minus one in two's complement.
  static HuffmanCode WithValueBits(HuffmanCode code, int value) {
    const int size = ValueSize(value);
    const auto bits = static_cast<std::uint32_t>(value < 0 ? value - 1 : value) &
                      ((1u << size) - 1);
    return {(code.bits << size) | bits, code.length + static_cast<std::uint32_t>(size)};
  }

  std::vector<std::uint8_t> header_;
  std::array<float, 64> lumaDivisors_{};
  std::array<HuffmanCode, 12> lumaDc_{};
  std::array<HuffmanCode, 256> lumaAc_{};
  std::array<HuffmanCode, 2> emptyChroma_{};
};

}  // namespace zv
