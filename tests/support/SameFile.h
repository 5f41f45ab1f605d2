// Compares two files byte for byte and says where they first differ rather than printing them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zv::test {

inline ::testing::AssertionResult SameFile(const std::vector<std::uint8_t>& actual,
                                           const std::vector<std::uint8_t>& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << (a - actual.begin());
}

}  // namespace zv::test
