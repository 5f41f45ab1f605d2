#include "encoder/ScanWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "encoder/JpegTables.h"

namespace zv {

namespace {

// Most bytes one word of bits becomes: eight, each followed by a stuffed zero.
constexpr std::size_t kMaxBytesPerWord = 16;

// How much room the output buffer gains at least when it needs more.
constexpr std::size_t kGrowthBytes = 4096;

// True when any byte of `word` is 0xFF: the bytes of its complement that are zero are the only
// ones where subtracting one borrows into a high bit the complement did not have.
bool HasByteFF(std::uint64_t word) {
  const std::uint64_t inverted = ~word;
  return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

// The writer's state while it adds an MCU, held in locals: as far as the compiler knows, a
// store to the output bytes could change any member of the writer, which would keep the bits
// in memory rather than in registers.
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
    Emit(accumulator_ | (bits >> rest));
    accumulator_ = rest == 0 ? 0 : bits << (64 - rest);
    count_ = rest;
  }

  // Appends all 64 bits of `word`.
  void PutWord(std::uint64_t word) {
    Emit(accumulator_ | (word >> count_));
    accumulator_ = count_ == 0 ? 0 : word << (64 - count_);
  }

  // Writes the whole bytes of the accumulator, fewer than eight, after padding the last
  // partial byte with one bits.
  void Flush() {
    const int partial = count_ % 8;
    if (partial != 0) Put((1u << (8 - partial)) - 1, 8 - partial);
    for (int i = 0; i < count_ / 8; ++i)
      EmitByte(static_cast<std::uint8_t>(accumulator_ >> (56 - 8 * i)));
    accumulator_ = 0;
    count_ = 0;
  }

 private:
  // Writes a whole word of the scan's bits as bytes, each 0xFF followed by a zero byte so that
  // no bits of the scan read as a marker.
  void Emit(std::uint64_t word) {
    if (HasByteFF(word)) {
      for (int i = 0; i < 8; ++i) EmitByte(static_cast<std::uint8_t>(word >> (56 - 8 * i)));
      return;
    }
    const std::uint64_t bigEndian =
        std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    std::memcpy(out_, &bigEndian, sizeof bigEndian);
    out_ += sizeof bigEndian;
  }

  void EmitByte(std::uint8_t byte) {
    *out_++ = byte;
    if (byte == 0xFF) *out_++ = 0;
  }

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
  const std::uint32_t wholeWords = code.bitCount / 64;
  const int tailBits = static_cast<int>(code.bitCount % 64);
  // The DC difference and the tail each complete at most one more word.
  Reserve((wholeWords + 2) * kMaxBytesPerWord);

  std::uint8_t* start = out_->data();
  ScanBits bits(start + position_, accumulator_, accumulatedBits_);
  const HuffmanCode dc = tables_->LumaDcDifference(code.firstDc - previousDc_);
  bits.Put(dc.bits, static_cast<int>(dc.length));
  const std::uint64_t* word = words + code.firstWord;
  for (std::uint32_t i = 0; i < wholeWords; ++i) bits.PutWord(word[i]);
  if (tailBits > 0) bits.Put(word[wholeWords] >> (64 - tailBits), tailBits);

  previousDc_ = code.lastDc;
  position_ = static_cast<std::size_t>(bits.Out() - start);
  accumulator_ = bits.Accumulator();
  accumulatedBits_ = bits.Count();
}

void ScanWriter::Finish() {
  Reserve(2 * kMaxBytesPerWord + 2);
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
