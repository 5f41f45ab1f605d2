// The transform and quantisation of the four luminance blocks of a 16 x 16 MCU, with the same
// single-precision arithmetic, in the same order, as libjpeg's float path on x86-64 (its SSE
// transform and SSE2 quantiser), so that every coefficient comes out the same.
#pragma once

#include <array>
#include <cstdint>

namespace zv {

// Four values, one per luminance block of an MCU: the four blocks go through the transform
// side by side, each lane doing exactly the operations libjpeg does for its block.
using BlockLanes = float __attribute__((vector_size(16)));

// The factor by which libjpeg's float quantiser multiplies each coefficient of a luminance
// block, in row order, repeated in the four lanes: one over the quantisation step times the
// transform's scale of that row and column.
using LumaQuantiser = std::array<BlockLanes, 64>;

// The quantised coefficients of an MCU's luminance blocks, in libjpeg's block order: top left,
// top right, bottom left, bottom right. coefficients[4 * k + b] is coefficient k in coding order
// of block b; bit k of nonzero[b] is set when that coefficient is not zero.
struct LumaBlocks {
  alignas(16) std::array<std::int32_t, 4 * 64> coefficients;
  std::array<std::uint64_t, 4> nonzero;
};

// `pixels` is the MCU's top-left pixel, rows `stride` bytes apart.
void TransformLuma(const std::uint8_t* pixels, int stride, const LumaQuantiser& quantiser,
                   LumaBlocks& out);

// True when the MCU's 16 x 16 pixels all equal its first.
bool IsUniform(const std::uint8_t* pixels, int stride);

// The quantised DC coefficient of a block whose samples all equal `sample`: what TransformLuma
// gives, whose transform of such a block is exactly 64 times the centred sample in the DC
// coefficient and zero elsewhere.
int UniformDc(std::uint8_t sample, const LumaQuantiser& quantiser);

}  // namespace zv
