// Codes one 16 x 16 MCU of a grey frame exactly as libjpeg does with the stream's settings
// (baseline, quality 90, float DCT, 4:2:0, standard Huffman tables): the luminance blocks from
// the pixels, and the two chroma blocks, which a grey frame leaves empty.
#pragma once

#include <cstdint>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv {

// Appends the code of the MCU whose top-left pixel is at `pixels`, rows `stride` bytes apart,
// to `store`, starting on a new word, and returns where it is. The code is everything but the
// DC difference of the first luminance block, which ScanWriter adds. The first call makes the
// tables from libjpeg (JpegTables::Get), and throws Exception if that fails.
McuCode EncodeMcu(const std::uint8_t* pixels, int stride, BitStore& store);

}  // namespace zv
