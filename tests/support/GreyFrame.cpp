#include "tests/support/GreyFrame.h"

#include <cstring>

#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
#include "encoder/McuEncoder.h"
#include "encoder/ScanWriter.h"

namespace zv::test {

bool GreyFrame::SameMcu(const GreyFrame& other, int index) const {
  const std::uint8_t* mine = Mcu(index);
  const std::uint8_t* theirs = other.Mcu(index);
  // Sixteen bytes a row, compared as two words: quick enough to run for every MCU of a frame
  // in the benchmarks.
  std::uint64_t differences = 0;
  for (int row = 0; row < kMcuPx; ++row) {
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(row) * kFrameWidthPx;
    std::uint64_t a[2];
    std::uint64_t b[2];
    std::memcpy(a, mine + offset, sizeof a);
    std::memcpy(b, theirs + offset, sizeof b);
    differences |= (a[0] ^ b[0]) | (a[1] ^ b[1]);
  }
  return differences == 0;
}

std::vector<std::uint8_t> ToBgrx(const GreyFrame& frame) {
  std::vector<std::uint8_t> bgrx;
  bgrx.reserve(frame.Pixels().size() * 4);
  for (const std::uint8_t grey : frame.Pixels()) bgrx.insert(bgrx.end(), {grey, grey, grey, 0});
  return bgrx;
}

std::vector<std::uint8_t> CompressWithLibjpeg(const GreyFrame& frame) {
  const std::vector<std::uint8_t> bgrx = ToBgrx(frame);
  JpegCompressor compressor;
  TMemoryStream stream;
  compressor.Compress(bgrx.data(), kFrameWidthPx, kFrameHeightPx, kFrameWidthPx * 4, stream);
  return stream.Bytes();
}

CodedFrame EncodeFrame(const GreyFrame& frame) {
  CodedFrame coded;
  coded.codes.reserve(kMcuCount);
  for (int index = 0; index < kMcuCount; ++index) {
    coded.codes.push_back(EncodeMcu(frame.Mcu(index), kFrameWidthPx, coded.store));
  }
  return coded;
}

std::vector<std::uint8_t> AssembleFile(const std::vector<McuCode>& codes, const BitStore& store) {
  std::vector<std::uint8_t> file;
  ScanWriter writer;
  writer.Begin(file);
  for (const McuCode& code : codes) writer.Add(code, store.Words());
  writer.Finish();
  return file;
}

}  // namespace zv::test
