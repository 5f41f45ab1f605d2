#include "encoder/ScanWriter.h"

#include <algorithm>

#include "encoder/JpegTables.h"

namespace zv {

namespace {

// True when any byte of `word` is 0xFF: the bytes of its complement that are zero are the only
// ones where subtracting one borrows into a high bit the complement did not have.
bool HasByteFF(std::uint64_t word) {
  const std::uint64_t inverted = ~word;
  return ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
}

// Most bytes one Emit writes: eight, each followed by a stuffed zero.
constexpr std::size_t kMaxEmitBytes = 16;

}  // namespace

void ScanWriter::Begin(std::vector<std::uint8_t>& out) {
  tables_ = &JpegTables::Get();
  out.insert(out.end(), tables_->Header().begin(), tables_->Header().end());
  out_ = &out;
  position_ = out.size();
  accumulator_ = 0;
  accumulatedBits_ = 0;
  previousDc_ = 0;
}

void ScanWriter::Add(const McuCode& code, const std::uint64_t* words) {
  const std::uint32_t wholeWords = code.bitCount / 64;
  const int tailBits = static_cast<int>(code.bitCount % 64);
  // The DC difference and the tail each fill at most one more word.
  Reserve((wholeWords + 2) * kMaxEmitBytes);

  const HuffmanCode dc = tables_->LumaDcDifference(code.firstDc - previousDc_);
  previousDc_ = code.lastDc;
  PutBits(dc.bits, static_cast<int>(dc.length));
  const std::uint64_t* word = words + code.firstWord;
  for (std::uint32_t i = 0; i < wholeWords; ++i) PutWord(word[i]);
  if (tailBits > 0) PutBits(word[wholeWords] >> (64 - tailBits), tailBits);
}

void ScanWriter::Finish() {
  Reserve(2 * kMaxEmitBytes + 2);
  const int partial = accumulatedBits_ % 8;
  if (partial != 0) PutBits((1u << (8 - partial)) - 1, 8 - partial);
  // What is left is whole bytes, fewer than eight.
  std::uint8_t* out = out_->data();
  for (int i = 0; i < accumulatedBits_ / 8; ++i) {
    const auto byte = static_cast<std::uint8_t>(accumulator_ >> (56 - 8 * i));
    out[position_++] = byte;
    if (byte == 0xFF) out[position_++] = 0;
  }
  out[position_++] = 0xFF;
  out[position_++] = 0xD9;
  out_->resize(position_);
  accumulator_ = 0;
  accumulatedBits_ = 0;
  out_ = nullptr;
}

void ScanWriter::Reserve(std::size_t bytes) {
  // Growing to the capacity the buffer already has costs no allocation, so a buffer reused
  // frame after frame stops allocating once it is large enough.
  if (position_ + bytes > out_->size()) {
    out_->resize(std::max(position_ + bytes, out_->capacity()));
  }
}

void ScanWriter::PutBits(std::uint64_t bits, int length) {
  const int total = accumulatedBits_ + length;
  if (total < 64) {
    accumulator_ |= bits << (64 - total);
    accumulatedBits_ = total;
    return;
  }
  const int rest = total - 64;
  Emit(accumulator_ | (bits >> rest));
  accumulator_ = rest == 0 ? 0 : bits << (64 - rest);
  accumulatedBits_ = rest;
}

void ScanWriter::PutWord(std::uint64_t word) {
  Emit(accumulator_ | (word >> accumulatedBits_));
  accumulator_ = accumulatedBits_ == 0 ? 0 : word << (64 - accumulatedBits_);
}

void ScanWriter::Emit(std::uint64_t word) {
  std::uint8_t* out = out_->data() + position_;
  if (!HasByteFF(word)) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
    position_ += 8;
    return;
  }
  std::size_t written = 0;
  for (int i = 0; i < 8; ++i) {
    const auto byte = static_cast<std::uint8_t>(word >> (56 - 8 * i));
    out[written++] = byte;
    if (byte == 0xFF) out[written++] = 0;
  }
  position_ += written;
}

}  // namespace zv
