/*
 * Makes room in the store for the longest code the MCUs could need, writes their bits and DC
 * differences there as one stream, then trims the store to the words used.
 */
#include "encoder/McuRun.h"

#include <vector>

#include "encoder/BitWriter.h"
#include "encoder/JpegTables.h"

namespace zv {

namespace {

// The longest DC difference code: an 11-bit magnitude after its category's code.
constexpr std::uint32_t kMaxDcBits = 32;

void PutBits(BitWriter& writer, const std::uint64_t* words, std::uint32_t bitCount) {
  const std::uint32_t whole = bitCount / 64;
  for (std::uint32_t i = 0; i < whole; ++i) {
    writer.Put(words[i] >> 32, 32);
    writer.Put(words[i] & 0xFFFFFFFFU, 32);
  }
  std::uint32_t tail = bitCount % 64;
  // Without this, a code of whole words would read a word past its end and shift by 64, which is
  // undefined.
  if (tail == 0) return;
  const std::uint64_t last = words[whole];
  if (tail > 32) {
    writer.Put(last >> 32, 32);
    tail -= 32;
    // Of 100 bits, 36 are tail: 32 went out above, and the mask keeps the 4 after them.
    writer.Put((last >> (32 - tail)) & ((std::uint64_t{1} << tail) - 1), static_cast<int>(tail));
  } else {
    writer.Put(last >> (64 - tail), static_cast<int>(tail));
  }
}

}  // namespace

McuCode JoinMcus(const JpegTables& tables, const McuCode* codes, const std::uint64_t* words,
                 int count, BitStore& store) {
  std::uint64_t bits = 0;
  for (int i = 0; i < count; ++i) bits += codes[i].bitCount + kMaxDcBits;
  std::vector<std::uint64_t>& out = store.Storage();
  const std::size_t first = out.size();
  // This may move the storage, so `words` must not point into `store`.
  out.resize(first + static_cast<std::size_t>(bits / 64 + 2));

  McuCode joined;
  // `count` must be at least 1.
  joined.firstDc = codes[0].firstDc;
  joined.lastDc = codes[count - 1].lastDc;
  joined.firstWord = static_cast<std::uint32_t>(first);
  BitWriter writer(out.data() + first);
  for (int i = 0; i < count; ++i) {
    if (i > 0) writer.Put(tables.LumaDcDifference(codes[i].firstDc - codes[i - 1].lastDc));
    PutBits(writer, words + codes[i].firstWord, codes[i].bitCount);
  }
  joined.bitCount = writer.Finish();
  out.resize(first + writer.WordCount());
  return joined;
}

}  // namespace zv
