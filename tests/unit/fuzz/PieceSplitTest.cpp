/*
 * Checks how the first bytes of a fuzz input decide the pieces in which the rest is delivered. The
 * low three bits of the first byte say how many size bytes follow, and those sizes are used in
 * turn until the input runs out. PiecesOf also checks for every input that no piece is empty and
 * that the pieces join to exactly what was sent.
 */
#include "fuzz/PieceSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zv {
namespace {

std::vector<std::string> PiecesOf(const std::string& input) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  const PieceSplit split(bytes);
  std::string joined;
  std::vector<std::string> pieces;
  for (const std::string_view piece : split.Pieces()) {
    EXPECT_FALSE(piece.empty());
    joined += piece;
    pieces.emplace_back(piece);
  }
  EXPECT_EQ(joined, split.Sent());
  return pieces;
}

TEST(PieceSplit, TheFirstBytesChooseThePieces) {
  using Pieces = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string input;
    Pieces expected;
  };
  const std::string large(200, 'L');
  // Inputs with a NUL need an explicit length, and literals are split before "abc" because a hex
  // escape would swallow those letters as digits.
  const Case cases[] = {
      {"nothing", "", {}},
      {"a count and no bytes", std::string("\x03\x01", 2), {}},
      {"one piece", std::string("\0abcdef", 7), {"abcdef"}},
      {"only the low three bits count",
       std::string("\x08"
                   "abc",
                   4),
       {"abc"}},
      {"one-byte drips",
       "\x01\x01"
       "abc",
       {"a", "b", "c"}},
      {"sizes in turn",
       "\x02\x02\x01"
       "abcdefg",
       {"ab", "c", "de", "f", "g"}},
      {"zero takes the rest", std::string("\x02\x01\0abcd", 7), {"a", "bcd"}},
      {"large sizes in steps of 64", "\x01\x81" + large, {large.substr(0, 128), large.substr(128)}},
  };
  for (const Case& c : cases) EXPECT_EQ(PiecesOf(c.input), c.expected) << c.what;
}

}  // namespace
}  // namespace zv
