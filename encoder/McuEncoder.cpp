#include "encoder/McuEncoder.h"

#include <bit>

#include "encoder/BitWriter.h"
#include "encoder/ForwardDct.h"
#include "encoder/JpegTables.h"

namespace zv {

namespace {

void Put(BitWriter& writer, HuffmanCode code) {
  writer.Put(code.bits, static_cast<int>(code.length));
}

// A block's AC coefficients, 1 to 63 in coding order: each non-zero one after the run of zeros
// before it, sixteen zeros at a time while the run is longer than fifteen; the end of block
// unless the last coefficient is non-zero.
void PutAc(BitWriter& writer, const JpegTables& tables,
           const std::array<std::int16_t, 64>& coefficients, std::uint64_t nonzero) {
  std::uint64_t remaining = nonzero & ~std::uint64_t{1};
  int last = 0;
  while (remaining != 0) {
    const int k = std::countr_zero(remaining);
    remaining &= remaining - 1;
    int run = k - last - 1;
    last = k;
    for (; run >= 16; run -= 16) Put(writer, tables.LumaZeroRun16());
    Put(writer, tables.LumaAc(run, coefficients[static_cast<std::size_t>(k)]));
  }
  if (last != 63) Put(writer, tables.LumaEndOfBlock());
}

}  // namespace

McuCode EncodeMcu(const std::uint8_t* pixels, int stride, BitStore& store) {
  const JpegTables& tables = JpegTables::Get();
  LumaBlocks blocks;
  TransformLuma(pixels, stride, tables.LumaDivisors(), blocks);

  McuCode code;
  code.firstDc = blocks.coefficients[0][0];
  code.lastDc = blocks.coefficients[3][0];
  code.firstWord = static_cast<std::uint32_t>(store.WordCount());
  BitWriter writer(store);
  for (std::size_t block = 0; block < 4; ++block) {
    // The first block's DC difference depends on the MCU before this one; the scan writer
    // puts it.
    if (block > 0) {
      Put(writer, tables.LumaDcDifference(blocks.coefficients[block][0] -
                                          blocks.coefficients[block - 1][0]));
    }
    PutAc(writer, tables, blocks.coefficients[block], blocks.nonzero[block]);
  }
  Put(writer, tables.EmptyChromaBlock(0));
  Put(writer, tables.EmptyChromaBlock(1));
  code.bitCount = writer.Finish();
  return code;
}

}  // namespace zv
