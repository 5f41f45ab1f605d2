// Built with -ffp-contract=off: a multiply and an add fused into one rounding would change the
// coefficients.
#include "encoder/ForwardDct.h"

#include <bit>
#include <cstddef>

#include "encoder/Zigzag.h"

namespace zv {

namespace {

using Float4 = BlockLanes;
using Int4 = std::int32_t __attribute__((vector_size(16)));
// The same sixteen bytes seen as other lanes, to regroup samples before they are widened.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Shorts8 = std::uint16_t __attribute__((vector_size(16)));
using Words2 = std::uint64_t __attribute__((vector_size(16)));

// The constants of libjpeg's SSE transform, rounded to single precision as it stores them.
constexpr float k0382 = 0.382683432365089771728460f;
constexpr float k0707 = 0.707106781186547524400844f;
constexpr float k0541 = 0.541196100146196984399723f;
constexpr float k1306 = 1.306562964876376527856643f;

// Adding and then subtracting 1.5 * 2^23 leaves a float of magnitude below 2^22 rounded to an
// integer, halves to even, as the SSE2 conversion libjpeg quantises with does in the default
// rounding mode. Coefficients of 8-bit samples stay far below that bound, and far inside the
// 16-bit range that libjpeg's quantiser saturates to.
constexpr float kRoundingBias = 12582912.0f;

// For each coefficient in row order, its position in coding order.
constexpr std::array<std::uint8_t, 64> NaturalToZigzag() {
  std::array<std::uint8_t, 64> inverse{};
  for (std::size_t k = 0; k < 64; ++k) inverse[kZigzagToNatural[k]] = static_cast<std::uint8_t>(k);
  return inverse;
}
constexpr std::array<std::uint8_t, 64> kNaturalToZigzag = NaturalToZigzag();

// Eight bytes into the low half of a vector, zeros above.
inline Bytes16 Load8(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  __builtin_memcpy(&word, bytes, sizeof word);
  const Words2 words = {word, 0};
  return std::bit_cast<Bytes16>(words);
}

inline Bytes16 Load16(const std::uint8_t* bytes) {
  Bytes16 vector;
  __builtin_memcpy(&vector, bytes, sizeof vector);
  return vector;
}

// The lanes of the low (or high) halves of a and b, taken alternately: a[0], b[0], a[1], ...
inline Bytes16 InterleaveLow(Bytes16 a, Bytes16 b) {
  return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Bytes16 InterleaveHigh(Bytes16 a, Bytes16 b) {
  return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                 31);
}
inline Shorts8 InterleaveLow(Shorts8 a, Shorts8 b) {
  return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline Shorts8 InterleaveHigh(Shorts8 a, Shorts8 b) {
  return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}

// Four groups of four bytes as four vectors of four 32-bit integers, the bytes unsigned.
inline void Widen(Bytes16 bytes, Int4* out) {
  const Bytes16 zeroBytes = {};
  const Shorts8 zeroShorts = {};
  const auto low = std::bit_cast<Shorts8>(InterleaveLow(bytes, zeroBytes));
  const auto high = std::bit_cast<Shorts8>(InterleaveHigh(bytes, zeroBytes));
  out[0] = std::bit_cast<Int4>(InterleaveLow(low, zeroShorts));
  out[1] = std::bit_cast<Int4>(InterleaveHigh(low, zeroShorts));
  out[2] = std::bit_cast<Int4>(InterleaveLow(high, zeroShorts));
  out[3] = std::bit_cast<Int4>(InterleaveHigh(high, zeroShorts));
}

// Reads the MCU's 16 x 16 samples into the four blocks' lanes, minus 128 as libjpeg centres
// them: data[row * 8 + column] is that sample of each block.
inline void LoadSamples(const std::uint8_t* pixels, int stride, Float4* data) {
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(stride) * 8;
#pragma GCC unroll 8
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t* top = pixels + static_cast<std::ptrdiff_t>(row) * stride;
    // Each column of the left block beside that of the right block, ...
    const Bytes16 upper = InterleaveLow(Load8(top), Load8(top + 8));
    const Bytes16 lower = InterleaveLow(Load8(top + down), Load8(top + down + 8));
    // ... then each such pair of the top blocks beside that of the bottom blocks.
    const auto upperShorts = std::bit_cast<Shorts8>(upper);
    const auto lowerShorts = std::bit_cast<Shorts8>(lower);
    Int4 samples[8];
    Widen(std::bit_cast<Bytes16>(InterleaveLow(upperShorts, lowerShorts)), &samples[0]);
    Widen(std::bit_cast<Bytes16>(InterleaveHigh(upperShorts, lowerShorts)), &samples[4]);
    for (std::size_t column = 0; column < 8; ++column) {
      data[row * 8 + column] = __builtin_convertvector(samples[column] - 128, Float4);
    }
  }
}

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

void TransformLuma(const std::uint8_t* pixels, int stride, const LumaQuantiser& quantiser,
                   LumaBlocks& out) {
  Float4 data[64];
  LoadSamples(pixels, stride, data);

#pragma GCC unroll 8
  for (std::size_t row = 0; row < 8; ++row) Transform8(&data[row * 8], 1);

  // Each column is quantised as soon as it is transformed. A coefficient's zero test sets its
  // bit in the masks of zeros: the first half of the coding order in zeros[0], the second in
  // zeros[1]. A true comparison is -1, all bits set, in its lane.
  Int4 zeros[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
#pragma GCC unroll 8
  for (std::size_t column = 0; column < 8; ++column) {
    Transform8(&data[column], 8);
#pragma GCC unroll 8
    for (std::size_t row = 0; row < 8; ++row) {
      const std::size_t natural = row * 8 + column;
      const std::size_t k = kNaturalToZigzag[natural];
      const Float4 scaled = data[natural] * quantiser[natural];
      const Float4 rounded = (scaled + kRoundingBias) - kRoundingBias;
      const Int4 quantised = __builtin_convertvector(rounded, Int4);
      __builtin_memcpy(&out.coefficients[4 * k], &quantised, sizeof quantised);
      zeros[k / 32] |= (quantised == 0) & static_cast<std::int32_t>(1u << (k % 32));
    }
  }
  for (std::size_t block = 0; block < 4; ++block) {
    out.nonzero[block] = ~((std::uint64_t{static_cast<std::uint32_t>(zeros[1][block])} << 32) |
                           static_cast<std::uint32_t>(zeros[0][block]));
  }
}

bool IsUniform(const std::uint8_t* pixels, int stride) {
  Bytes16 first = {};
  first += pixels[0];
  Bytes16 differences = {};
#pragma GCC unroll 16
  for (int row = 0; row < 16; ++row) {
    differences |= Load16(pixels + static_cast<std::ptrdiff_t>(row) * stride) ^ first;
  }
  const auto words = std::bit_cast<Words2>(differences);
  return (words[0] | words[1]) == 0;
}

int UniformDc(std::uint8_t sample, const LumaQuantiser& quantiser) {
  const float dc = static_cast<float>(64 * (sample - 128));
  const float scaled = dc * quantiser[0][0];
  return static_cast<int>((scaled + kRoundingBias) - kRoundingBias);
}

}  // namespace zv
