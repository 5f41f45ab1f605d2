// Grey frames that put the MCU coder through its paces, each made from a seed: flat areas,
// noise, gradients, sharp and anti-aliased edges at every offset, extreme checkerboards and
// stripes, jumps of the DC coefficient between blocks, and sparse high frequencies that leave
// long runs of zero coefficients.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/GreyFrame.h"

namespace zv::test {

// A small fixed pseudo-random sequence, so that every frame can be made again from its seed.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    // The high bits of this sequence are the good ones.
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  // 0 to count - 1.
  int Below(int count) {
    return static_cast<int>((std::uint64_t{Next()} * static_cast<std::uint32_t>(count)) >> 32);
  }
  // low to high, both included.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  std::uint8_t Grey() { return static_cast<std::uint8_t>(Below(256)); }
  // Black or white half of the time, any grey otherwise.
  std::uint8_t ExtremeOrGrey() {
    const int pick = Below(4);
    return pick == 0 ? 0 : pick == 1 ? 255 : Grey();
  }

 private:
  std::uint64_t state_;
};

using PatternMaker = GreyFrame (*)(Random& random);

struct Pattern {
  std::string_view name;
  PatternMaker make;
  // True for the patterns made to reach the extremes of the coding: the largest DC jumps and
  // AC values, the longest runs of zeros, blocks without an end-of-block code.
  bool stress;
};

const std::vector<Pattern>& Patterns();

}  // namespace zv::test
