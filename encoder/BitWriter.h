// Appends one bit string to a BitStore, most significant bit first, starting on a new word.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/BitStore.h"

namespace zv {

class BitWriter {
 public:
  explicit BitWriter(BitStore& store) : words_(store.Storage()) {}

  // Appends the low `length` bits of `bits`, 1 to 32 of them; no bit above them may be set.
  void Put(std::uint64_t bits, int length) {
    count_ += static_cast<std::uint32_t>(length);
    if (length < free_) {
      pending_ = (pending_ << length) | bits;
      free_ -= length;
      return;
    }
    // The word fills up: its last `free_` bits are the first of `bits`. The bits of `bits`
    // already written stay above the new pending bits and are shifted out before they matter.
    const int rest = length - free_;
    words_.push_back((pending_ << free_) | (bits >> rest));
    pending_ = bits;
    free_ = 64 - rest;
  }

  // Appends the bits not yet in a whole word, zeros after them; returns how many bits were put.
  std::uint32_t Finish() {
    if (free_ < 64) words_.push_back(pending_ << free_);
    pending_ = 0;
    free_ = 64;
    return count_;
  }

 private:
  std::vector<std::uint64_t>& words_;
  std::uint64_t pending_ = 0;
  int free_ = 64;  // 1 to 64: the bits of the current word not yet written
  std::uint32_t count_ = 0;
};

}  // namespace zv
