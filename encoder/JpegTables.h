// The stream's file header and the tables the MCU coder needs, taken from libjpeg itself so that
// they cannot drift from what the library writes: the quantisation divisors of the luminance
// blocks and the Huffman codes of the scan.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/ForwardDct.h"
#include "encoder/FrameFormat.h"
#include "encoder/HuffmanCode.h"
#include "encoder/ValueBits.h"

namespace zv {

class JpegTables {
 public:
  // The tables of frames of `format`, from a blank frame of that size compressed by
  // JpegCompressor at that quality. Throws Exception if libjpeg fails or writes a header that
  // this coder cannot follow.
  static JpegTables Make(const FrameFormat& format);

  // The tables of the 640 x 400, quality 90 frames, made once on first use and never changed
  // afterwards. Safe to call from any thread; a call after a failure tries again.
  static const JpegTables& Get();

  // Reads `header`, a file's bytes from its start at least up to the end of its scan header.
  // Throws Exception unless it describes what the coder produces: one baseline scan of a
  // frame of `size`, luminance sampled 2x2 and two chroma components 1x1.
  explicit JpegTables(std::span<const std::uint8_t> header, FrameSize size = FrameSize{});

  // From the start of image up to the end of the scan header.
  [[nodiscard]] std::span<const std::uint8_t> Header() const { return header_; }

  // The factors libjpeg's float quantiser multiplies the luminance coefficients by, computed
  // in double and stored as float as the library does.
  [[nodiscard]] const LumaQuantiser& LumaFactors() const { return lumaFactors_; }

  // The code of a luminance DC difference: its size's Huffman code, then its bits.
  [[nodiscard]] HuffmanCode LumaDcDifference(int difference) const {
    return WithValueBits(lumaDc_, MakeValueBits(difference));
  }
  // The code of a luminance AC coefficient, not zero and at most kMaxAcMagnitude in magnitude,
  // after `run` zeros (0 to 15).
  [[nodiscard]] HuffmanCode LumaAc(int run, int value) const {
    const int index = value + kMaxAcMagnitude;
    assert(index >= 0 && static_cast<std::size_t>(index) < kAcValueBits.size());
    const ValueBits bits = kAcValueBits[static_cast<std::size_t>(index)];
    return WithValueBits(lumaAc_, (static_cast<std::uint32_t>(run) << 20) | bits);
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

  // The code of the symbol `bits` give, the size of the value in its low four bits and for AC
  // coefficients the run of zeros before it in the high four, followed by the value's bits.
  template <std::size_t kSymbols>
  static HuffmanCode WithValueBits(const std::array<HuffmanCode, kSymbols>& codes, ValueBits bits) {
    const HuffmanCode code = codes[bits >> 16];
    return {code.bits | (bits & 0xFFFF), code.length};
  }

  std::vector<std::uint8_t> header_;
  LumaQuantiser lumaFactors_{};
  // Each symbol's code followed by as many zero bits as the symbol says the value takes, its
  // low four bits; the value's bits go there.
  std::array<HuffmanCode, 12> lumaDc_{};
  std::array<HuffmanCode, 256> lumaAc_{};
  std::array<HuffmanCode, 2> emptyChroma_{};
};

}  // namespace zv
