#include "encoder/JpegTables.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/Constants.h"
#include "core/Error.h"
#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
#include "encoder/Zigzag.h"

namespace zv {

namespace {

// libjpeg's scale of the float transform's outputs, per row and per column: 1 for the first,
// cos(k * pi / 16) * sqrt(2) for the others, to the digits the library itself uses.
constexpr std::array<double, 8> kAanScale = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                             1.0, 0.785694958, 0.541196100, 0.275899379};

constexpr std::size_t kMaxDcCategory = 11;
constexpr std::size_t kMaxAcSize = 10;

[[noreturn]] void Fail(const std::string& what) {
  throw Exception("Unexpected JPEG header: " + what);
}

// A Huffman table as the header lists it: how many codes of each length, then the symbols.
struct HuffmanListing {
  bool present = false;
  std::array<int, 16> counts{};
  std::vector<int> values;
};

struct Component {
  int id = 0;
  int hSampling = 0;
  int vSampling = 0;
  int quantTable = 0;
  int dcTable = -1;
  int acTable = -1;
};

// What the coder needs from the segments before the scan, and where the scan header ends.
struct ParsedHeader {
  std::size_t end = 0;
  int width = 0;
  int height = 0;
  std::vector<Component> components;
  std::array<std::array<int, 64>, 4> quantZigzag{};
  std::array<bool, 4> hasQuant{};
  std::array<HuffmanListing, 4> dcTables;
  std::array<HuffmanListing, 4> acTables;
};

class HeaderReader {
 public:
  explicit HeaderReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  ParsedHeader Read() {
    if (bytes_.size() < 2 || bytes_[0] != 0xFF || bytes_[1] != 0xD8) Fail("no start of image");
    std::size_t pos = 2;
    // Every pass moves past one whole segment, so the loop ends at the scan header or throws.
    while (true) {
      if (pos + 4 > bytes_.size()) Fail("no scan header");
      if (bytes_[pos] != 0xFF) Fail("no marker at offset " + std::to_string(pos));
      const int marker = bytes_[pos + 1];
      const std::size_t length = Word(pos + 2);
      const std::size_t begin = pos + 4;
      const std::size_t end = pos + 2 + length;
      if (length < 2 || end > bytes_.size()) Fail("a segment runs past the end");
      if (marker == 0xDB) {
        ReadQuantTables(begin, end);
      } else if (marker == 0xC4) {
        ReadHuffmanTables(begin, end);
      } else if (marker == 0xC0) {
        ReadFrame(begin, end);
      } else if (marker == 0xDA) {
        ReadScan(begin, end);
        header_.end = end;
        return header_;
      } else if ((marker >= 0xC1 && marker <= 0xCF) || marker == 0xDD) {
        // Another coding process, arithmetic tables or restart intervals.
        Fail("marker " + std::to_string(marker) + " is not written by this coder");
      }
      pos = end;
    }
  }

 private:
  [[nodiscard]] int Word(std::size_t at) const { return (bytes_[at] << 8) | bytes_[at + 1]; }

  void ReadQuantTables(std::size_t pos, std::size_t end) {
    while (pos < end) {
      const int precision = bytes_[pos] >> 4;
      const int id = bytes_[pos] & 15;
      const std::size_t size = precision == 0 ? 64 : 128;
      if (id > 3 || precision > 1 || pos + 1 + size > end) Fail("bad quantisation table");
      ++pos;
      for (int& value : header_.quantZigzag[id]) {
        value = precision == 0 ? bytes_[pos] : Word(pos);
        pos += precision == 0 ? 1 : 2;
      }
      header_.hasQuant[id] = true;
    }
  }

  void ReadHuffmanTables(std::size_t pos, std::size_t end) {
    while (pos < end) {
      const int tableClass = bytes_[pos] >> 4;
      const int id = bytes_[pos] & 15;
      if (tableClass > 1 || id > 3 || pos + 17 > end) Fail("bad Huffman table");
      HuffmanListing& table = tableClass == 0 ? header_.dcTables[id] : header_.acTables[id];
      table = HuffmanListing{};
      table.present = true;
      int total = 0;
      for (std::size_t i = 0; i < 16; ++i) {
        table.counts[i] = bytes_[pos + 1 + i];
        total += table.counts[i];
      }
      pos += 17;
      if (total > 256 || pos + static_cast<std::size_t>(total) > end) Fail("bad Huffman table");
      table.values.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                          bytes_.begin() + static_cast<std::ptrdiff_t>(pos) + total);
      pos += static_cast<std::size_t>(total);
    }
  }

  void ReadFrame(std::size_t pos, std::size_t end) {
    if (end - pos < 6 || bytes_[pos] != 8) Fail("not an 8-bit frame");
    header_.height = Word(pos + 1);
    header_.width = Word(pos + 3);
    const std::size_t count = bytes_[pos + 5];
    if (end - pos != 6 + 3 * count) Fail("bad frame header");
    header_.components.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = pos + 6 + 3 * i;
      header_.components.push_back(
          {bytes_[at], bytes_[at + 1] >> 4, bytes_[at + 1] & 15, bytes_[at + 2] & 15, -1, -1});
    }
  }

  void ReadScan(std::size_t pos, std::size_t end) {
    if (end == pos) Fail("bad scan header");
    const std::size_t count = bytes_[pos];
    if (end - pos != 4 + 2 * count || count != header_.components.size()) {
      Fail("the scan does not hold every component");
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = pos + 1 + 2 * i;
      Component& component = header_.components[i];
      if (bytes_[at] != component.id) Fail("the scan's components are out of order");
      component.dcTable = bytes_[at + 1] >> 4;
      component.acTable = bytes_[at + 1] & 15;
      if (component.dcTable > 3 || component.acTable > 3) Fail("bad table in the scan header");
    }
    const std::size_t tail = pos + 1 + 2 * count;
    if (bytes_[tail] != 0 || bytes_[tail + 1] != 63 || bytes_[tail + 2] != 0) {
      Fail("not a sequential scan");
    }
  }

  std::span<const std::uint8_t> bytes_;
  ParsedHeader header_;
};

// The code of every symbol of a table, as libjpeg derives them: codes of each length are
// consecutive numbers, and each length's first code follows on from the last code of the
// length before it, doubled. Symbols the table lacks keep a length of 0.
std::array<HuffmanCode, 256> DeriveCodes(const HuffmanListing& listing, const char* name) {
  if (!listing.present) Fail(std::string("no ") + name + " Huffman table");
  std::array<HuffmanCode, 256> codes{};
  std::uint32_t code = 0;
  std::size_t next = 0;
  for (std::uint32_t length = 1; length <= 16; ++length) {
    for (int i = 0; i < listing.counts[length - 1]; ++i) {
      if (code >= (1u << length)) Fail(std::string("bad ") + name + " Huffman table");
      codes[static_cast<std::size_t>(listing.values[next++])] = {code++, length};
    }
    code <<= 1;
  }
  return codes;
}

HuffmanCode Require(const std::array<HuffmanCode, 256>& codes, std::size_t symbol,
                    const char* name) {
  const HuffmanCode code = codes[symbol];
  if (code.length == 0) Fail(std::string(name) + " Huffman table lacks a symbol");
  return code;
}

// A code followed by `size` zero bits, where a value's bits will go.
HuffmanCode WithRoom(HuffmanCode code, std::size_t size) {
  return {code.bits << size, code.length + static_cast<std::uint32_t>(size)};
}

}  // namespace

JpegTables JpegTables::Make(const FrameFormat& format) {
  // One blank row stands for every row (a stride of 0): the tables do not depend on the
  // pixels, and an 8K frame's worth of memory is not needed to learn them.
  const int width = format.size.widthPx;
  const std::vector<std::uint8_t> blank(static_cast<std::size_t>(width) * 4, 0);
  JpegCompressor compressor(format.quality);
  TMemoryStream stream;
  compressor.Compress(blank.data(), width, format.size.heightPx, 0, stream);
  return JpegTables(stream.Bytes(), format.size);
}

// Never destroyed: stream workers may still be writing frames while the process ends.
const JpegTables& JpegTables::Get() {
  static const JpegTables* const tables = new JpegTables(Make(FrameFormat{}));
  return *tables;
}

JpegTables::JpegTables(std::span<const std::uint8_t> header, FrameSize size) {
  const ParsedHeader parsed = HeaderReader(header).Read();
  header_.assign(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(parsed.end));

  if (parsed.width != size.widthPx || parsed.height != size.heightPx) {
    Fail("the frame is " + std::to_string(parsed.width) + " x " + std::to_string(parsed.height));
  }
  const std::vector<Component>& components = parsed.components;
  if (components.size() != 3 || components[0].hSampling != 2 || components[0].vSampling != 2 ||
      components[1].hSampling != 1 || components[1].vSampling != 1 ||
      components[2].hSampling != 1 || components[2].vSampling != 1) {
    Fail("not luminance sampled 2x2 and two chroma components 1x1");
  }

  const Component& luma = components[0];
  if (luma.quantTable > 3 || !parsed.hasQuant[static_cast<std::size_t>(luma.quantTable)]) {
    Fail("no luminance quantisation table");
  }
  // Divisors in row order, computed in double and stored as float as libjpeg does.
  const std::array<int, 64>& quantZigzag =
      parsed.quantZigzag[static_cast<std::size_t>(luma.quantTable)];
  std::array<int, 64> quant{};
  for (std::size_t i = 0; i < 64; ++i) quant[kZigzagToNatural[i]] = quantZigzag[i];
  if (*std::min_element(quant.begin(), quant.end()) < 1) Fail("a quantisation step of 0");
  for (std::size_t row = 0; row < 8; ++row) {
    for (std::size_t col = 0; col < 8; ++col) {
      const std::size_t i = row * 8 + col;
      const auto factor = static_cast<float>(
          1.0 / (static_cast<double>(quant[i]) * kAanScale[row] * kAanScale[col] * 8.0));
      lumaFactors_[i] = BlockLanes{factor, factor, factor, factor};
    }
  }

  const auto dcCodes = [&](const Component& component) {
    return DeriveCodes(parsed.dcTables[static_cast<std::size_t>(component.dcTable)], "DC");
  };
  const auto acCodes = [&](const Component& component) {
    return DeriveCodes(parsed.acTables[static_cast<std::size_t>(component.acTable)], "AC");
  };

  const std::array<HuffmanCode, 256> lumaDc = dcCodes(luma);
  for (std::size_t category = 0; category <= kMaxDcCategory; ++category) {
    lumaDc_[category] = WithRoom(Require(lumaDc, category, "the luminance DC"), category);
  }
  lumaAc_ = acCodes(luma);
  Require(lumaAc_, kEndOfBlock, "the luminance AC");
  Require(lumaAc_, kZeroRun16, "the luminance AC");
  for (std::size_t run = 0; run < 16; ++run) {
    for (std::size_t size = 1; size <= kMaxAcSize; ++size) {
      Require(lumaAc_, (run << 4) | size, "the luminance AC");
    }
  }
  for (std::size_t symbol = 0; symbol < lumaAc_.size(); ++symbol) {
    lumaAc_[symbol] = WithRoom(lumaAc_[symbol], symbol & 15);
  }

  for (std::size_t i = 0; i < 2; ++i) {
    const Component& chroma = components[i + 1];
    const HuffmanCode dcZero = Require(dcCodes(chroma), 0, "a chroma DC");
    const HuffmanCode endOfBlock = Require(acCodes(chroma), kEndOfBlock, "a chroma AC");
    emptyChroma_[i] = {(dcZero.bits << endOfBlock.length) | endOfBlock.bits,
                       dcZero.length + endOfBlock.length};
  }
}

}  // namespace zv
