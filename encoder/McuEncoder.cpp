#include "encoder/McuEncoder.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/Constants.h"
#include "encoder/BitWriter.h"
#include "encoder/ForwardDct.h"
#include "encoder/JpegTables.h"

namespace zv {

namespace {

// Bounds on the length of codes, to make room for an MCU's bits before they are written: a DC
// difference takes at most a 16-bit code and 11 bits, an AC coefficient a 16-bit code and 10
// bits; a block has at most three runs of sixteen zeros and one end of block, 16-bit codes.
constexpr std::size_t kMaxDcBits = 16 + 11;
constexpr std::size_t kMaxAcBits = 16 + 10;
constexpr std::size_t kMaxBlockExtraBits = 4 * 16;
constexpr std::size_t kMaxChromaBits = 2 * 2 * 16;

// Room for the code of an MCU whose luminance blocks have these masks of non-zero coefficients.
std::size_t MaxWords(const LumaBlocks& blocks) {
  std::size_t bits = kMaxChromaBits;
  for (const std::uint64_t nonzero : blocks.nonzero) {
    bits += kMaxDcBits + kMaxBlockExtraBits +
            kMaxAcBits * static_cast<std::size_t>(std::popcount(nonzero & ~std::uint64_t{1}));
  }
  return bits / 64 + 1;
}

constexpr std::size_t kUniformMcuMaxWords =
    (kMaxChromaBits + 4 * (kMaxDcBits + kMaxBlockExtraBits)) / 64 + 1;

// A block's AC coefficients, 1 to 63 in coding order: each non-zero one after the run of zeros
// before it, sixteen zeros at a time while the run is longer than fifteen; the end of block
// unless the last coefficient is non-zero.
void PutAc(BitWriter& writer, const JpegTables& tables, const LumaBlocks& blocks,
           std::size_t block) {
  const std::uint64_t nonzero = blocks.nonzero[block];
  // Coefficient k of the block is values[4 * k].
  const std::int32_t* values = blocks.coefficients.data() + block;
  std::uint64_t remaining = nonzero & ~std::uint64_t{1};
  std::size_t next = 1;  // the coefficient after the last one coded
  while (remaining != 0) {
    const auto k = static_cast<std::size_t>(std::countr_zero(remaining));
    remaining &= remaining - 1;
    auto run = static_cast<int>(k - next);
    next = k + 1;
    for (; run >= 16; run -= 16) writer.Put(tables.LumaZeroRun16());
    writer.Put(tables.LumaAc(run, values[4 * k]));
  }
  if ((nonzero >> 63) == 0) writer.Put(tables.LumaEndOfBlock());
}

// The code of an MCU whose transform ran: each luminance block's AC coefficients, and for all
// but the first, its DC difference from the block before. Then the empty chroma blocks.
void PutBlocks(BitWriter& writer, const JpegTables& tables, const LumaBlocks& blocks) {
  for (std::size_t block = 0; block < 4; ++block) {
    if (block > 0) {
      writer.Put(
          tables.LumaDcDifference(blocks.coefficients[block] - blocks.coefficients[block - 1]));
    }
    PutAc(writer, tables, blocks, block);
  }
  writer.Put(tables.EmptyChromaBlock(0));
  writer.Put(tables.EmptyChromaBlock(1));
}

// The code of an MCU of one grey: four blocks with the same DC coefficient and nothing else.
void PutUniform(BitWriter& writer, const JpegTables& tables) {
  writer.Put(tables.LumaEndOfBlock());
  for (int block = 1; block < 4; ++block) {
    writer.Put(tables.LumaDcDifference(0));
    writer.Put(tables.LumaEndOfBlock());
  }
  writer.Put(tables.EmptyChromaBlock(0));
  writer.Put(tables.EmptyChromaBlock(1));
}

// libjpeg's dummy blocks: no AC coefficients, and the DC of the block coded before them in the
// MCU; a bottom row of them takes the DC of the MCU's top-right block.
void MakeDummyBlocks(const McuShape& shape, LumaBlocks& blocks) {
  const auto dummy = [&](std::size_t block, std::size_t dcFrom) {
    for (std::size_t k = 1; k < 64; ++k) blocks.coefficients[4 * k + block] = 0;
    blocks.coefficients[block] = blocks.coefficients[dcFrom];
    blocks.nonzero[block] = 0;
  };
  if (shape.blockColumns == 1) dummy(1, 0);
  if (shape.blockRows == 1) {
    dummy(2, 1);
    dummy(3, 1);
  } else if (shape.blockColumns == 1) {
    dummy(3, 2);
  }
}

}  // namespace

void PadMcuEdges(std::uint8_t* pixels, int stride, const McuShape& shape) {
  if (shape.Whole()) return;
  // libjpeg widens each row to the end of the block holding its last column; the pixels of a
  // dummy block past it are never coded, and are given the same copies, so that an MCU of one
  // grey stays one grey.
  for (int y = 0; y < shape.pixelRows; ++y) {
    std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    std::memset(row + shape.pixelColumns, row[shape.pixelColumns - 1],
                static_cast<std::size_t>(kMcuSizePx - shape.pixelColumns));
  }
  const std::uint8_t* last = pixels + static_cast<std::ptrdiff_t>(shape.pixelRows - 1) * stride;
  for (int y = shape.pixelRows; y < kMcuSizePx; ++y) {
    std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * stride, last, kMcuSizePx);
  }
}

McuCode EncodeMcu(const std::uint8_t* pixels, int stride, BitStore& store) {
  return EncodeMcu(JpegTables::Get(), pixels, stride, McuShape{}, store);
}

McuCode EncodeMcu(const JpegTables& tables, const std::uint8_t* pixels, int stride,
                  const McuShape& shape, BitStore& store) {
  std::vector<std::uint64_t>& words = store.Storage();
  const std::size_t first = words.size();
  // Room for the longest code the MCU can have is made first, and what is left over given
  // back at the end, so that the writer needs no check of its own.
  McuCode code;
  code.firstWord = static_cast<std::uint32_t>(first);

  if (IsUniform(pixels, stride)) {
    code.firstDc = static_cast<std::int16_t>(UniformDc(pixels[0], tables.LumaFactors()));
    code.lastDc = code.firstDc;
    words.resize(first + kUniformMcuMaxWords);
    BitWriter writer(words.data() + first);
    PutUniform(writer, tables);
    code.bitCount = writer.Finish();
    words.resize(first + writer.WordCount());
    return code;
  }

  LumaBlocks blocks;
  TransformLuma(pixels, stride, tables.LumaFactors(), blocks);
  if (shape.blockColumns < 2 || shape.blockRows < 2) MakeDummyBlocks(shape, blocks);
  code.firstDc = static_cast<std::int16_t>(blocks.coefficients[0]);
  code.lastDc = static_cast<std::int16_t>(blocks.coefficients[3]);
  words.resize(first + MaxWords(blocks));
  BitWriter writer(words.data() + first);
  PutBlocks(writer, tables, blocks);
  code.bitCount = writer.Finish();
  words.resize(first + writer.WordCount());
  return code;
}

}  // namespace zv
