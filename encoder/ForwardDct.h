// The transform and quantisation of the four luminance blocks of a 16 x 16 MCU, with the same
// single-precision arithmetic, in the same order, as libjpeg's float path on x86-64 (its SSE
// transform and SSE2 quantiser), so that every coefficient comes out the same.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

// The quantised coefficients of an MCU's luminance blocks, in libjpeg's block order: top left,
// top right, bottom left, bottom right. Each block is in coding order, and `nonzero` has bit i
// set when the block's coefficient i in that order is not zero.
struct LumaBlocks {
  std::array<std::array<std::int16_t, 64>, 4> coefficients;
  std::array<std::uint64_t, 4> nonzero;
};

// `pixels` is the MCU's top-left pixel, rows `stride` bytes apart; `divisors` are the
// quantiser's factors in row order (JpegTables::LumaDivisors).
void TransformLuma(const std::uint8_t* pixels, int stride, const std::array<float, 64>& divisors,
                   LumaBlocks& out);

}  // namespace zv
