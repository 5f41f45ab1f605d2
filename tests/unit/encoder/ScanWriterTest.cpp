// The scan writer: files assembled from codes kept from earlier frames, its handling of the
// output buffer, and its bit stream against a plain bit-by-bit writer.
#include "encoder/ScanWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "encoder/McuEncoder.h"
#include "tests/support/CardFrame.h"
#include "tests/support/GreyFrame.h"
#include "tests/support/GreyPatterns.h"
#include "tests/support/JpegFile.h"
#include "tests/support/SameFile.h"

namespace zv::test {
namespace {

#if defined(ZV_SANITIZED_BUILD)
constexpr int kFramesPerSequence = 3;
#else
constexpr int kFramesPerSequence = 12;
#endif

// Codes kept from frame to frame: an MCU is coded again only when its pixels changed, into
// the same store, after the codes already there.
class ReusingCoder {
 public:
  // Returns the file of `frame` and how many MCUs were coded again for it.
  std::vector<std::uint8_t> Encode(const GreyFrame& frame, int& recoded) {
    recoded = 0;
    const bool first = codes_.empty();
    codes_.resize(kMcuCount);
    for (int index = 0; index < kMcuCount; ++index) {
      if (!first && frame.SameMcu(previous_, index)) continue;
      codes_[static_cast<std::size_t>(index)] = EncodeMcu(frame.Mcu(index), kFrameWidthPx, store_);
      ++recoded;
    }
    previous_ = frame;
    return AssembleFile(codes_, store_);
  }

 private:
  BitStore store_;
  std::vector<McuCode> codes_;
  GreyFrame previous_;
};

// Starts `store` and `codes` with a first code of `lead` bits, 1 to 64: ones then a zero, so that
// its own bytes stuff too, and every later code starts at another bit alignment.
void AddLeadCode(std::uint32_t lead, BitStore& store, std::vector<McuCode>& codes) {
  McuCode first;
  first.bitCount = lead;
  store.Storage().push_back((~std::uint64_t{0} << (64 - lead)) &
                            ~(std::uint64_t{1} << (64 - lead)));
  codes.push_back(first);
}

void ExpectReuseGivesLibjpegsFiles(const std::vector<GreyFrame>& frames) {
  ReusingCoder coder;
  int totalRecoded = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    int recoded = 0;
    const std::vector<std::uint8_t> file = coder.Encode(frames[i], recoded);
    EXPECT_TRUE(SameFile(file, CompressWithLibjpeg(frames[i])));
    if (i > 0) {
      // Only then does the case test reuse: some MCUs kept, some coded again.
      EXPECT_GT(recoded, 0);
      EXPECT_LT(recoded, kMcuCount / 2);
      totalRecoded += recoded;
    }
  }
  EXPECT_GT(totalRecoded, 0);
}

TEST(ScanWriterTest, KeptCodesOfUnchangedMcusGiveLibjpegsFileOfTheNextTestCard) {
  std::vector<GreyFrame> frames;
  for (int i = 0; i < kFramesPerSequence; ++i) {
    frames.push_back(CardFrame(123456 + 40 * static_cast<std::uint32_t>(i), 789 + i, 2345678 + i));
  }
  ExpectReuseGivesLibjpegsFiles(frames);
}

// A black square moving over anti-aliased shapes: the MCUs it enters and leaves change, and
// the DC predictions run from kept codes into new ones and back.
TEST(ScanWriterTest, KeptCodesOfUnchangedMcusGiveLibjpegsFileOfAMovingSquare) {
  Random random(21);
  const GreyFrame background = Patterns()[5].make(random);  // anti-aliased shapes
  std::vector<GreyFrame> frames;
  for (int i = 0; i < kFramesPerSequence; ++i) {
    GreyFrame frame = background;
    const int left = 37 + 23 * i;
    const int top = 29 + 11 * i;
    for (int y = top; y < top + 50; ++y) {
      for (int x = left; x < left + 70; ++x) frame.At(x, y) = 0;
    }
    frames.push_back(frame);
  }
  ExpectReuseGivesLibjpegsFiles(frames);
}

// The file goes after whatever the buffer held, and the buffer ends exactly at the file's end
// however much room it had, frame after frame.
TEST(ScanWriterTest, AppendsToTheBufferAndLeavesItEndingAtTheFilesEnd) {
  Random random(2);
  const GreyFrame first = Patterns()[1].make(random);   // noise
  const GreyFrame second = Patterns()[4].make(random);  // sharp edges
  const std::string prefix = "--myboundary\r\nContent-Type: image/jpeg\r\n\r\n";
  const CodedFrame firstCodes = EncodeFrame(first);
  const CodedFrame secondCodes = EncodeFrame(second);

  std::vector<std::uint8_t> buffer(prefix.begin(), prefix.end());
  buffer.reserve(1 << 20);
  ScanWriter writer;
  writer.Begin(buffer);
  for (const McuCode& code : firstCodes.codes) writer.Add(code, firstCodes.store.Words());
  writer.Finish();
  ASSERT_GT(buffer.size(), prefix.size());
  EXPECT_EQ(
      std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(prefix.size())),
      prefix);
  EXPECT_TRUE(SameFile({buffer.begin() + static_cast<std::ptrdiff_t>(prefix.size()), buffer.end()},
                       CompressWithLibjpeg(first)));

  // The same writer and buffer, emptied, for the next frame.
  buffer.clear();
  writer.Begin(buffer);
  for (const McuCode& code : secondCodes.codes) writer.Add(code, secondCodes.store.Words());
  writer.Finish();
  EXPECT_TRUE(SameFile(buffer, CompressWithLibjpeg(second)));
}

// A plain writer of the same scan, one bit at a time, from the luminance DC table of libjpeg's
// header: the DC difference's code and bits, then the stored bits; ones up to the last byte
// boundary; every 0xFF byte followed by a zero byte; then the end-of-image marker.
class BitByBitScan {
 public:
  explicit BitByBitScan(const JpegHuffmanTable& dcTable) {
    // Codes of one length are consecutive; the next length starts at the next code, doubled.
    unsigned code = 0;
    std::size_t value = 0;
    for (int length = 1; length <= 16; ++length) {
      for (int i = 0; i < dcTable.counts[static_cast<std::size_t>(length - 1)]; ++i) {
        dcCodes_[static_cast<std::size_t>(dcTable.values[value++])] = {code++, length};
      }
      code <<= 1;
    }
  }

  void Add(const McuCode& code, const std::uint64_t* words) {
    const int difference = code.firstDc - previousDc_;
    previousDc_ = code.lastDc;
    const int size = std::bit_width(static_cast<unsigned>(std::abs(difference)));
    const auto [huffman, length] = dcCodes_[static_cast<std::size_t>(size)];
    PutBits(huffman, length);
    PutBits(static_cast<unsigned>(difference < 0 ? difference - 1 : difference), size);
    for (std::uint32_t bit = 0; bit < code.bitCount; ++bit) {
      const std::uint64_t word = words[code.firstWord + bit / 64];
      bits_.push_back(((word >> (63 - bit % 64)) & 1) != 0);
    }
  }

  std::vector<std::uint8_t> Finish() {
    while (bits_.size() % 8 != 0) bits_.push_back(true);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < bits_.size(); i += 8) {
      std::uint8_t byte = 0;
      for (std::size_t j = 0; j < 8; ++j)
        byte = static_cast<std::uint8_t>(byte << 1 | bits_[i + j]);
      bytes.push_back(byte);
      if (byte == 0xFF) bytes.push_back(0);
    }
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
  }

 private:
  // The low `count` bits of `value`, the highest first.
  void PutBits(unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
  }

  std::array<std::pair<unsigned, int>, 16> dcCodes_{};
  std::vector<bool> bits_;
  int previousDc_ = 0;
};

// libjpeg's file of a grey frame, and the DC table of its scan, which the plain writer codes
// with too; no table, and the reason, if the file could not be read.
struct GreyReference {
  std::vector<std::uint8_t> file;
  std::optional<JpegHuffmanTable> dcTable;
  std::string error;
};

GreyReference LibjpegGreyReference() {
  GreyReference reference{CompressWithLibjpeg(GreyFrame(0)), std::nullopt, {}};
  const JpegMarkers markers = ParseJpegMarkers(reference.file);
  if (!markers.ok) {
    reference.error = markers.error;
  } else if (const JpegHuffmanTable* table =
                 markers.FindHuffmanTable(0, markers.scanComponents[0].dcTableId)) {
    reference.dcTable = *table;
  } else {
    reference.error = "no DC table for the scan's first component";
  }
  return reference;
}

// Any stored bits, of any length, with DC coefficients of any size: the writer's words, their
// alignment, its stuffing and its padding, checked against the plain writer.
TEST(ScanWriterTest, WritesAnyStoredBitsAsAPlainBitWriterWould) {
  const GreyReference reference = LibjpegGreyReference();
  ASSERT_TRUE(reference.dcTable) << reference.error;
  const JpegHuffmanTable& dcTable = *reference.dcTable;

  Random random(99);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    // Codes of random bits, a third of them all ones so that 0xFF bytes come often, of lengths
    // around whole words and of any length up to eleven words.
    BitStore store;
    std::vector<McuCode> codes;
    const int count = random.Between(1, 300);
    for (int i = 0; i < count; ++i) {
      McuCode code;
      code.firstDc = static_cast<std::int16_t>(random.Between(-1023, 1023));
      code.lastDc = static_cast<std::int16_t>(random.Below(4) == 0 ? random.Between(-1023, 1023)
                                                                   : random.Between(-3, 3));
      const int pick = random.Below(3);
      code.bitCount = static_cast<std::uint32_t>(
          pick == 0 ? 64 * random.Between(1, 4) + random.Between(-1, 1) : random.Between(1, 700));
      code.firstWord = static_cast<std::uint32_t>(store.WordCount());
      const bool ones = random.Below(3) == 0;
      for (std::uint32_t word = 0; word < (code.bitCount + 63) / 64; ++word) {
        std::uint64_t bits =
            ones ? ~std::uint64_t{0} : (std::uint64_t{random.Next()} << 32 | random.Next());
        // The bits after the code's end in its last word are zero, as the coder leaves them.
        const std::uint32_t used = std::min<std::uint32_t>(64, code.bitCount - word * 64);
        if (used < 64) bits &= ~(~std::uint64_t{0} >> used);
        store.Storage().push_back(bits);
      }
      codes.push_back(code);
    }

    std::vector<std::uint8_t> file;
    ScanWriter writer;
    writer.Begin(file);
    const std::size_t headerSize = file.size();
    for (const McuCode& code : codes) writer.Add(code, store.Words());
    writer.Finish();

    BitByBitScan plain(dcTable);
    for (const McuCode& code : codes) plain.Add(code, store.Words());
    ASSERT_GE(file.size(), headerSize);
    EXPECT_TRUE(SameFile({file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headerSize)},
                         {reference.file.begin(),
                          reference.file.begin() + static_cast<std::ptrdiff_t>(headerSize)}));
    EXPECT_TRUE(SameFile({file.begin() + static_cast<std::ptrdiff_t>(headerSize), file.end()},
                         plain.Finish()));
  }
}

// Words with 0xFF bytes in every place, alone, together, at both ends and astride two bytes,
// written after a first code of every length from 1 to 64 bits, so that each lands at every bit
// alignment: the stuffing, done a whole word at a time, is checked byte by byte against the
// plain writer.
TEST(ScanWriterTest, StuffsWordsFullOf0xFFAtEveryBitAlignment) {
  const GreyReference reference = LibjpegGreyReference();
  ASSERT_TRUE(reference.dcTable) << reference.error;
  const JpegHuffmanTable& dcTable = *reference.dcTable;

  std::vector<std::uint64_t> patterns = {
      ~std::uint64_t{0},   0xFF00FF00FF00FF00u, 0x00FF00FF00FF00FFu, 0xFFFF0000FFFF0000u,
      0x7FFFFFFFFFFFFFFEu, 0x0FF00FF00FF00FF0u, 0x80FF7F01FEFF00FFu, 0xFFFEFFFDFFFBFFF7u};
  for (int place = 0; place < 8; ++place) {
    patterns.push_back(std::uint64_t{0xFF} << (8 * place));
    patterns.push_back(~(std::uint64_t{0xFF} << (8 * place)));
  }
  for (std::uint32_t lead = 1; lead <= 64; ++lead) {
    SCOPED_TRACE("first code of " + std::to_string(lead) + " bits");
    BitStore store;
    std::vector<McuCode> codes;
    AddLeadCode(lead, store, codes);
    // Then every pattern as a whole word, and all of them as one long code with a short tail.
    for (const std::uint64_t pattern : patterns) {
      McuCode code;
      code.bitCount = 64;
      code.firstWord = static_cast<std::uint32_t>(store.WordCount());
      store.Storage().push_back(pattern);
      codes.push_back(code);
    }
    McuCode all;
    all.firstWord = static_cast<std::uint32_t>(store.WordCount());
    all.bitCount = static_cast<std::uint32_t>(64 * patterns.size() + 13);
    store.Storage().insert(store.Storage().end(), patterns.begin(), patterns.end());
    store.Storage().push_back(0xFFF8000000000000u);
    codes.push_back(all);

    std::vector<std::uint8_t> file;
    ScanWriter writer;
    writer.Begin(file);
    const std::size_t headerSize = file.size();
    for (const McuCode& code : codes) writer.Add(code, store.Words());
    writer.Finish();

    BitByBitScan plain(dcTable);
    for (const McuCode& code : codes) plain.Add(code, store.Words());
    ASSERT_TRUE(SameFile({file.begin() + static_cast<std::ptrdiff_t>(headerSize), file.end()},
                         plain.Finish()));
  }
}

// Parts added many at a time, in batches of every size from one to all of them: long runs of
// zero words, parts that end mid-byte, 0xFF bytes astride the words of a part and astride two
// parts, after a first code of every length from 1 to 64 bits so that each lands at every bit
// alignment. The file is the plain writer's, and the same as adding the parts one by one.
TEST(ScanWriterTest, AddsManyPartsAtOnceAsThePlainWriterWouldAtEveryBitAlignment) {
  const GreyReference reference = LibjpegGreyReference();
  ASSERT_TRUE(reference.dcTable) << reference.error;
  const JpegHuffmanTable& dcTable = *reference.dcTable;

  // Each part's words; its bit count; its DC values.
  struct Case {
    std::vector<std::uint64_t> words;
    std::uint32_t bitCount;
    std::int16_t firstDc;
    std::int16_t lastDc;
  };
  const std::vector<Case> cases = {
      // A long run of zeros ending mid-byte, then ones ending mid-byte.
      {std::vector<std::uint64_t>(12, 0), 12 * 64 - 3, 5, 5},
      {{~std::uint64_t{0}, 0xFFF0000000000000u}, 64 + 11, 0, -7},
      // 0xFF astride the words of one part: its first word ends in ones, its next starts so.
      {{0x00000000000000FFu, 0xFF0000000000000Fu, 0xF000000000000000u}, 3 * 64 - 60, -7, 300},
      // A part of whole words of alternate bytes of ones, then parts of a few bits each, whose
      // ones join into 0xFF bytes across the parts.
      {{0xFF00FF00FF00FF00u, 0x00FF00FF00FF00FFu}, 128, 300, -1023},
      {{0xF000000000000000u}, 4, -1023, -1023},
      {{0xF000000000000000u}, 4, -1023, -1023},
      {{0xFE00000000000000u}, 7, 1023, 0},
      {{0x8000000000000000u}, 1, 0, 0},
      // Nothing but the DC difference, zero, then a long run of ones.
      {{0}, 0, 0, 0},
      {std::vector<std::uint64_t>(9, ~std::uint64_t{0}), 9 * 64, 2, 2},
  };
  for (std::uint32_t lead = 1; lead <= 64; ++lead) {
    SCOPED_TRACE("first code of " + std::to_string(lead) + " bits");
    BitStore store;
    std::vector<McuCode> codes;
    AddLeadCode(lead, store, codes);
    for (const Case& part : cases) {
      McuCode code;
      code.firstWord = static_cast<std::uint32_t>(store.WordCount());
      code.bitCount = part.bitCount;
      code.firstDc = part.firstDc;
      code.lastDc = part.lastDc;
      store.Storage().insert(store.Storage().end(), part.words.begin(), part.words.end());
      codes.push_back(code);
    }
    std::vector<ScanWriter::Part> parts;
    for (const McuCode& code : codes) parts.push_back(ScanWriter::PartOf(code, store.Words()));

    BitByBitScan plain(dcTable);
    for (const McuCode& code : codes) plain.Add(code, store.Words());
    const std::vector<std::uint8_t> expected = plain.Finish();

    std::vector<std::uint8_t> oneByOne;
    ScanWriter single;
    single.Begin(oneByOne);
    const std::size_t headerSize = oneByOne.size();
    for (const McuCode& code : codes) single.Add(code, store.Words());
    single.Finish();
    ASSERT_TRUE(SameFile(
        {oneByOne.begin() + static_cast<std::ptrdiff_t>(headerSize), oneByOne.end()}, expected));

    for (std::size_t batch = 1; batch <= parts.size(); ++batch) {
      SCOPED_TRACE("batches of " + std::to_string(batch));
      std::vector<std::uint8_t> file;
      ScanWriter writer;
      writer.Begin(file);
      for (std::size_t next = 0; next < parts.size(); next += batch) {
        writer.Add(parts.data() + next, std::min(batch, parts.size() - next));
      }
      writer.Finish();
      ASSERT_TRUE(SameFile(file, oneByOne));
    }
  }
}

}  // namespace
}  // namespace zv::test
