// Bit strings in 64-bit words, most significant bit first, each string starting on a word.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

class BitStore {
 public:
  [[nodiscard]] const std::uint64_t* Words() const { return words_.data(); }
  [[nodiscard]] std::size_t WordCount() const { return words_.size(); }
  void Clear() { words_.clear(); }
  // The storage, for the coder that appends to it.
  [[nodiscard]] std::vector<std::uint64_t>& Storage() { return words_; }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace zv
