// Built with -ffp-contract=off: a multiply and an add fused into one rounding would change the
// coefficients.
#include "encoder/ForwardDct.h"

#include <cstddef>

#include "encoder/Zigzag.h"

namespace zv {

namespace {

// Four values, one per luminance block of the MCU: the blocks go through the transform side by
// side, each lane doing exactly the operations libjpeg does for its block.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// The constants of libjpeg's SSE transform, rounded to single precision as it stores them.
constexpr float k0382 = 0.382683432365089771728460f;
constexpr float k0707 = 0.707106781186547524400844f;
constexpr float k0541 = 0.541196100146196984399723f;
constexpr float k1306 = 1.306562964876376527856643f;

// Adding and then subtracting 1.5 * 2^23 leaves a float of magnitude below 2^22 rounded to an
// integer, halves to even, as the SSE2 conversion libjpeg quantises with does in the default
// rounding mode. Coefficients of 8-bit samples stay far below that bound.
constexpr float kRoundingBias = 12582912.0f;

// One eight-point pass of libjpeg's float transform over d[0], d[step], ..., d[7 * step], in
// place. The order of the operations is the library's; changing it changes the roundings.
inline void Transform8(Float4* d, std::size_t step) {
  const Float4 tmp0 = d[0] + d[7 * step];
  const Float4 tmp7 = d[0] - d[7 * step];
  const Float4 tmp1 = d[step] + d[6 * step];
  const Float4 tmp6 = d[step] - d[6 * step];
  const Float4 tmp2 = d[2 * step] + d[5 * step];
  const Float4 tmp5 = d[2 * step] - d[5 * step];
  const Float4 tmp3 = d[3 * step] + d[4 * step];
  const Float4 tmp4 = d[3 * step] - d[4 * step];

  // The even part.
  const Float4 tmp10 = tmp0 + tmp3;
  const Float4 tmp13 = tmp0 - tmp3;
  const Float4 tmp11 = tmp1 + tmp2;
  const Float4 tmp12 = tmp1 - tmp2;
  d[0] = tmp10 + tmp11;
  d[4 * step] = tmp10 - tmp11;
  const Float4 z1 = (tmp12 + tmp13) * k0707;
  d[2 * step] = tmp13 + z1;
  d[6 * step] = tmp13 - z1;

  // The odd part.
  const Float4 odd10 = tmp4 + tmp5;
  const Float4 odd11 = tmp5 + tmp6;
  const Float4 odd12 = tmp6 + tmp7;
  const Float4 z5 = (odd10 - odd12) * k0382;
  const Float4 z2 = odd10 * k0541 + z5;
  const Float4 z4 = odd12 * k1306 + z5;
  const Float4 z3 = odd11 * k0707;
  const Float4 z11 = tmp7 + z3;
  const Float4 z13 = tmp7 - z3;
  d[5 * step] = z13 + z2;
  d[3 * step] = z13 - z2;
  d[1 * step] = z11 + z4;
  d[7 * step] = z11 - z4;
}

}  // namespace

void TransformLuma(const std::uint8_t* pixels, int stride, const std::array<float, 64>& divisors,
                   LumaBlocks& out) {
  // data[row * 8 + column] holds that sample of the four blocks, centred on zero.
  Float4 data[64];
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(stride) * 8;
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    const std::uint8_t* bottom = top + down;
    for (std::size_t column = 0; column < 8; ++column) {
      const Int4 samples = {top[column], top[column + 8], bottom[column], bottom[column + 8]};
      data[row * 8 + column] = __builtin_convertvector(samples - 128, Float4);
    }
  }

  for (std::size_t row = 0; row < 8; ++row) Transform8(&data[row * 8], 1);
  for (std::size_t column = 0; column < 8; ++column) Transform8(&data[column], 8);

  // Each half of the coding order gives one 32-bit half of the blocks' masks.
  Int4 nonzero[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  for (std::size_t half = 0; half < 2; ++half) {
    for (std::size_t bit = 0; bit < 32; ++bit) {
      const std::size_t k = half * 32 + bit;
      const std::size_t natural = kZigzagToNatural[k];
      const Float4 scaled = data[natural] * divisors[natural];
      const Float4 rounded = (scaled + kRoundingBias) - kRoundingBias;
      const Int4 quantised = __builtin_convertvector(rounded, Int4);
      for (std::size_t block = 0; block < 4; ++block) {
        out.coefficients[block][k] = static_cast<std::int16_t>(quantised[block]);
      }
      nonzero[half] |= (quantised != 0) & static_cast<std::int32_t>(1u << bit);
    }
  }
  for (std::size_t block = 0; block < 4; ++block) {
    out.nonzero[block] = (std::uint64_t{static_cast<std::uint32_t>(nonzero[1][block])} << 32) |
                         static_cast<std::uint32_t>(nonzero[0][block]);
  }
}

}  // namespace zv
