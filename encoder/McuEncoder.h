// Codes one 16 x 16 MCU of a grey frame exactly as libjpeg does with the stream's settings
// (baseline, the format's quality, float DCT, 4:2:0, standard Huffman tables): the luminance
// blocks from the pixels, and the two chroma blocks, which a grey frame leaves empty.
//
// At the frame's right and bottom edges an MCU may reach past the frame. libjpeg then codes it
// as follows, and so does this coder: the pixels past the last column are copies of the last
// column's pixel of their row, up to the end of the luminance block (8 pixels) that holds the
// last column, and the rows past the last row copies of the last row, to the end of the MCU;
// a luminance block with no column or no row in the frame is a dummy block, with no AC
// coefficients and the DC of the block coded before it in the MCU (for a bottom row of dummy
// blocks, of the MCU's top-right block). The chroma blocks, one per MCU, always hold pixels.
#pragma once

#include <cstdint>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv {

class JpegTables;

// What of an MCU lies in the frame: its first pixelColumns columns and pixelRows rows (1 to
// 16), and its luminance blocks coded from pixels, blockColumns across and blockRows down (1 or
// 2); the others are dummy blocks.
struct McuShape {
  int pixelColumns = 16;
  int pixelRows = 16;
  int blockColumns = 2;
  int blockRows = 2;
  [[nodiscard]] bool Whole() const { return pixelColumns == 16 && pixelRows == 16; }
};

// Fills the pixels of a 16 x 16 MCU (rows `stride` bytes apart) that lie past the frame with
// copies of the frame's edge pixels, as libjpeg does. Does nothing for a whole MCU.
void PadMcuEdges(std::uint8_t* pixels, int stride, const McuShape& shape);

// Appends the code of the MCU whose top-left pixel is at `pixels`, rows `stride` bytes apart,
// to `store`, starting on a new word, and returns where it is. The code is everything but the
// DC difference of the first luminance block, which ScanWriter adds. The pixels past the frame
// must already hold the edge's copies (PadMcuEdges).
McuCode EncodeMcu(const JpegTables& tables, const std::uint8_t* pixels, int stride,
                  const McuShape& shape, BitStore& store);

// A whole MCU of the 640 x 400, quality 90 frame: its tables are made from libjpeg on the first
// call (JpegTables::Get), which throws Exception if that fails.
McuCode EncodeMcu(const std::uint8_t* pixels, int stride, BitStore& store);

}  // namespace zv
