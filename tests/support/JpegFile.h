// Test helpers that look inside a JPEG file: its marker segments, and its decoded pixels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "testcard/Color.h"

namespace zv::test {

// One component of the frame header.
struct JpegFrameComponent {
  int id = 0;
  int hSampling = 0;
  int vSampling = 0;
  int quantTableId = 0;
};

// One component of the scan header, with the Huffman tables it is coded with.
struct JpegScanComponent {
  int id = 0;
  int dcTableId = 0;
  int acTableId = 0;
};

struct JpegQuantTable {
  int precision = 0;             // 0: 8-bit values, 1: 16-bit values.
  std::array<int, 64> values{};  // In zigzag order, as stored in the file.
};

struct JpegHuffmanTable {
  int tableClass = 0;  // 0: DC, 1: AC.
  int id = 0;
  std::array<int, 16> counts{};  // How many codes of each length, 1 to 16 bits.
  std::vector<int> values;
};

// The headers of a file, read from its SOI to its first SOS. `ok` is false, with the reason in
// `error`, for anything that is not a well-formed file ending with EOI.
struct JpegMarkers {
  bool ok = false;
  std::string error;
  bool hasJfif = false;  // An APP0 segment with the "JFIF" identifier.
  int sofMarker = 0;     // 0xC0 for baseline, 0xC1 extended, 0xC2 progressive, ...
  int precision = 0;
  int width = 0;
  int height = 0;
  std::vector<JpegFrameComponent> components;
  std::map<int, JpegQuantTable> quantTables;  // By table id.
  std::vector<JpegHuffmanTable> huffmanTables;
  std::vector<JpegScanComponent> scanComponents;

  // The Huffman table of this class and id, or nullptr.
  [[nodiscard]] const JpegHuffmanTable* FindHuffmanTable(int tableClass, int id) const;
};

JpegMarkers ParseJpegMarkers(std::span<const std::uint8_t> bytes);

// A decoded file as 24-bit RGB, row after row from the top. `ok` is false, with the library's
// message in `error`, if the library failed or warned about corrupt data.
struct DecodedImage {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  [[nodiscard]] Color At(int x, int y) const;
};

DecodedImage DecodeJpeg(const std::uint8_t* data, std::size_t size);

}  // namespace zv::test
