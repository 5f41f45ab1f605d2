// Writes a bit string into 64-bit words, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoder/HuffmanCode.h"

namespace zv {

class BitWriter {
 public:
  // Writes from `words` on, which must have room for every word the writer fills.
  explicit BitWriter(std::uint64_t* words) : first_(words), next_(words) {}

  // Appends the low `length` bits of `bits`, 1 to 32 of them; no bit above them may be set.
  // Always inlined: it runs for every code, and the writer's state then stays in registers.
  [[gnu::always_inline]] void Put(std::uint64_t bits, int length) {
    if (length < free_) {
      pending_ = (pending_ << length) | bits;
      free_ -= length;
      return;
    }
    // The word fills up: its last `free_` bits are the first of `bits`. The bits of `bits`
    // already written stay above the new pending bits and are shifted out before they matter.
    // Here free_ is at most `length`, 32; the mask, which costs nothing where shifts take
    // their count modulo 64, says so to the analysers.
    const int rest = length - free_;
    *next_++ = (pending_ << (free_ & 63)) | (bits >> rest);
    pending_ = bits;
    free_ = 64 - rest;
  }

  [[gnu::always_inline]] void Put(HuffmanCode code) {
    Put(code.bits, static_cast<int>(code.length));
  }

  // Writes the bits not yet in a whole word, zeros after them, and returns how many bits were
  // put in all.
  std::uint32_t Finish() {
    const auto bits = static_cast<std::uint32_t>(WordCount() * 64 + (64 - free_));
    if (free_ < 64) *next_++ = pending_ << free_;
    pending_ = 0;
    free_ = 64;
    return bits;
  }

  // The words written so far.
  [[nodiscard]] std::size_t WordCount() const { return static_cast<std::size_t>(next_ - first_); }

 private:
  std::uint64_t* first_;
  std::uint64_t* next_;
  std::uint64_t pending_ = 0;
  int free_ = 64;  // 1 to 64: the bits of the current word not yet written
};

}  // namespace zv
