#include "encoder/ScanWriter.h"

#include <algorithm>

#include "encoder/JpegTables.h"
#include "encoder/StuffedWord.h"

namespace zv {

namespace {

// Most bytes one word of bits becomes: eight, each followed by a stuffed zero.
constexpr std::size_t kMaxBytesPerWord = 16;

// How much room the output buffer gains at least when it needs more.
constexpr std::size_t kGrowthBytes = 4096;

// The room a part may need: each word of its bits, and one more word each for its DC difference
// and its tail, as stuffed bytes, and the bytes the last word's stores may reach past them.
std::size_t RoomFor(std::uint32_t bitCount) {
  return (bitCount / 64 + 2) * kMaxBytesPerWord + (kStuffedWordStoreBytes - kMaxBytesPerWord);
}

// The writer's state while it adds MCUs, held in locals: as far as the compiler knows, a store
// to the output bytes could change any member of the writer, which would keep the bits in
// memory rather than in registers.
class ScanBits {
 public:
  ScanBits(std::uint8_t* out, std::uint64_t accumulator, int count)
      : out_(out), accumulator_(accumulator), count_(count) {}

  [[nodiscard]] std::uint8_t* Out() const { return out_; }
  [[nodiscard]] std::uint64_t Accumulator() const { return accumulator_; }
  [[nodiscard]] int Count() const { return count_; }

  // Appends the low `length` bits of `bits`, 1 to 63 of them; no bit above them may be set.
  void Put(std::uint64_t bits, int length) {
    const int total = count_ + length;
    if (total < 64) {
      accumulator_ |= bits << (64 - total);
      count_ = total;
      return;
    }
    const int rest = total - 64;
    out_ = PutStuffedWord(out_, accumulator_ | (bits >> rest));
    // Two shifts, as one of 64 is undefined where none of the bits is left over.
    accumulator_ = (bits << 1) << (63 - rest);
    count_ = rest;
  }

  // Appends `bitCount` stored bits from the most significant bit of `words` on. Whole words
  // keep the accumulator's count, so each of them is the same shift apart from the output's
  // words; words that fall on the output's words are written as they are.
  void PutBits(const std::uint64_t* words, std::uint32_t bitCount) {
    const std::uint32_t whole = bitCount / 64;
    std::uint32_t i = 0;
    if (count_ == 0) {
      for (; i + 2 <= whole; i += 2) out_ = PutStuffedPair(out_, words[i], words[i + 1]);
      if (i < whole) out_ = PutStuffedWord(out_, words[i]);
    } else {
      // Two words at a time: one test for 0xFF bytes in both, and the shifts by the same two
      // counts done together.
      const int kept = count_;
      const int moved = 64 - kept;
      std::uint64_t accumulator = accumulator_;
      for (; i + 2 <= whole; i += 2) {
        const std::uint64_t first = words[i];
        const std::uint64_t second = words[i + 1];
        out_ = PutStuffedPair(out_, accumulator | (first >> kept),
                              (first << moved) | (second >> kept));
        accumulator = second << moved;
      }
      if (i < whole) {
        const std::uint64_t word = words[i];
        out_ = PutStuffedWord(out_, accumulator | (word >> kept));
        accumulator = word << moved;
      }
      accumulator_ = accumulator;
    }
    const int tail = static_cast<int>(bitCount % 64);
    if (tail > 0) Put(words[whole] >> (64 - tail), tail);
  }

  // Writes the whole bytes of the accumulator, fewer than eight, after padding the last
  // partial byte with one bits.
  void Flush() {
    const int partial = count_ % 8;
    if (partial != 0) Put((1u << (8 - partial)) - 1, 8 - partial);
    for (int i = 0; i < count_ / 8; ++i) {
      const auto byte = static_cast<std::uint8_t>(accumulator_ >> (56 - 8 * i));
      *out_++ = byte;
      if (byte == 0xFF) *out_++ = 0;
    }
    accumulator_ = 0;
    count_ = 0;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t accumulator_;  // bits not yet written, from the most significant one
  int count_;                  // 0 to 63
};

}  // namespace

void ScanWriter::Begin(std::vector<std::uint8_t>& out) { Begin(out, JpegTables::Get()); }

void ScanWriter::Resume(std::vector<std::uint8_t>& out, const Mark& mark) {
  Resume(out, mark, JpegTables::Get());
}

void ScanWriter::Begin(std::vector<std::uint8_t>& out, const JpegTables& tables) {
  tables_ = &tables;
  out.insert(out.end(), tables_->Header().begin(), tables_->Header().end());
  out_ = &out;
  position_ = out.size();
  accumulator_ = 0;
  accumulatedBits_ = 0;
  previousDc_ = 0;
}

void ScanWriter::Resume(std::vector<std::uint8_t>& out, const Mark& mark,
                        const JpegTables& tables) {
  tables_ = &tables;
  out_ = &out;
  position_ = mark.position;
  accumulator_ = mark.accumulator;
  accumulatedBits_ = mark.accumulatedBits;
  previousDc_ = mark.previousDc;
}

void ScanWriter::Add(const McuCode& code, const std::uint64_t* words) {
  const Part part = PartOf(code, words);
  Add(&part, 1);
}

void ScanWriter::Add(const Part* parts, std::size_t count) {
  const JpegTables& tables = *tables_;
  std::uint8_t* start = out_->data();
  std::uint8_t* limit = start + out_->size();
  ScanBits bits(start + position_, accumulator_, accumulatedBits_);
  int previousDc = previousDc_;
  for (const Part* part = parts; part != parts + count; ++part) {
    const std::size_t room = RoomFor(part->bitCount);
    if (static_cast<std::size_t>(limit - bits.Out()) < room) [[unlikely]] {
      position_ = static_cast<std::size_t>(bits.Out() - start);
      Grow(room);
      start = out_->data();
      limit = start + out_->size();
      bits = ScanBits(start + position_, bits.Accumulator(), bits.Count());
    }
    const HuffmanCode dc = tables.LumaDcDifference(part->firstDc - previousDc);
    bits.Put(dc.bits, static_cast<int>(dc.length));
    bits.PutBits(part->bits, part->bitCount);
    previousDc = part->lastDc;
  }
  previousDc_ = previousDc;
  position_ = static_cast<std::size_t>(bits.Out() - start);
  accumulator_ = bits.Accumulator();
  accumulatedBits_ = bits.Count();
}

void ScanWriter::Finish() {
  Reserve(2 * kStuffedWordStoreBytes + 2);
  std::uint8_t* start = out_->data();
  ScanBits bits(start + position_, accumulator_, accumulatedBits_);
  bits.Flush();
  std::uint8_t* end = bits.Out();
  *end++ = 0xFF;
  *end++ = 0xD9;
  out_->resize(static_cast<std::size_t>(end - start));
  accumulator_ = 0;
  accumulatedBits_ = 0;
  out_ = nullptr;
}

void ScanWriter::Grow(std::size_t bytes) {
  // The buffer grows a few kilobytes at a time, each new byte set to zero once before it is
  // written; within its capacity, which a buffer reused frame after frame keeps, that costs no
  // allocation.
  out_->resize(std::max(position_ + bytes, out_->size() + kGrowthBytes));
}

}  // namespace zv
