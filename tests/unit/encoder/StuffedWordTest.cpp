// Writing a word of scan bits with its stuffed zeros, checked byte by byte against a plain
// writer that looks at one byte at a time.
#include "encoder/StuffedWord.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zv::test {
namespace {

// The bytes of `words`, the most significant first, each 0xFF followed by a zero.
std::vector<std::uint8_t> PlainStuffed(const std::vector<std::uint64_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint64_t word : words) {
    for (int i = 7; i >= 0; --i) {
      const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
      bytes.push_back(byte);
      if (byte == 0xFF) bytes.push_back(0);
    }
  }
  return bytes;
}

std::string Hex(std::uint64_t word) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(word));
  return text;
}

// Words with 0xFF bytes alone, together, at either end, every other one, and near misses: bytes
// one bit short of 0xFF (0xFE, 0x7F, 0xEF), which a test that let carries cross bytes would take
// for 0xFF where a true 0xFF sits next to them.
std::vector<std::uint64_t> Cases() {
  std::vector<std::uint64_t> cases = {
      0,
      ~std::uint64_t{0},
      0xFF00FF00FF00FF00u,
      0x00FF00FF00FF00FFu,
      0xFFFF0000FFFF0000u,
      0x7FFFFFFFFFFFFFFEu,
      0x0FF00FF00FF00FF0u,
      0x80FF7F01FEFF00FFu,
      0xFFFEFFFDFFFBFFF7u,
      0xFEFEFEFEFEFEFEFEu,
      0x7F7F7F7F7F7F7F7Fu,
      0xEFEFEFEFEFEFEFEFu,
      0x01FF01FF01FF01FFu,
      0xFF7FFFFEFF80FF00u,
      0x8080808080808080u,
  };
  for (int place = 0; place < 8; ++place) {
    cases.push_back(std::uint64_t{0xFF} << (8 * place));
    cases.push_back(~(std::uint64_t{0xFF} << (8 * place)));
    cases.push_back(std::uint64_t{0xFE} << (8 * place));
    // A 0xFF next to each byte just below it, on both sides where there are two.
    cases.push_back((std::uint64_t{0xFF} << (8 * place)) | (0x7E7E7E7E7E7E7E7Eu));
  }
  return cases;
}

TEST(StuffedWordTest, FindsExactlyTheBytesThatAre0xFF) {
  for (const std::uint64_t word : Cases()) {
    SCOPED_TRACE(Hex(word));
    std::uint64_t expected = 0;
    for (int i = 0; i < 8; ++i) {
      if (((word >> (8 * i)) & 0xFF) == 0xFF) expected |= std::uint64_t{0x80} << (8 * i);
    }
    EXPECT_EQ(ByteFFMask(word), expected);
    EXPECT_EQ(HasByteFF(word), expected != 0);
  }
}

// Room past what a word may write, filled with a value no write leaves, so that the test sees
// the returned end and the bytes before it, whatever the stores beyond the end put there.
constexpr std::size_t kRoomBytes = 64;

TEST(StuffedWordTest, WritesEachWordAsThePlainWriterDoes) {
  for (const std::uint64_t word : Cases()) {
    SCOPED_TRACE(Hex(word));
    std::array<std::uint8_t, kRoomBytes> out;
    out.fill(0xA5);
    std::uint8_t* end = PutStuffedWord(out.data(), word);
    const std::vector<std::uint8_t> expected = PlainStuffed({word});
    ASSERT_EQ(static_cast<std::size_t>(end - out.data()), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.data(), end), expected);
  }
}

// Every pair of cases, in both orders, so that 0xFF bytes fall at the end of the first word,
// the start of the second, or both; and the pair's writes agree with two single writes.
TEST(StuffedWordTest, WritesEveryPairOfWordsAsThePlainWriterDoes) {
  const std::vector<std::uint64_t> cases = Cases();
  for (const std::uint64_t first : cases) {
    for (const std::uint64_t second : cases) {
      SCOPED_TRACE(Hex(first) + " " + Hex(second));
      std::array<std::uint8_t, kRoomBytes> out;
      out.fill(0xA5);
      std::uint8_t* end = PutStuffedPair(out.data(), first, second);
      const std::vector<std::uint8_t> expected = PlainStuffed({first, second});
      ASSERT_EQ(static_cast<std::size_t>(end - out.data()), expected.size());
      ASSERT_EQ(std::vector<std::uint8_t>(out.data(), end), expected);
    }
  }
}

// What a word may store beyond the bytes it keeps stays within kStuffedWordStoreBytes: the
// bytes past that, in a buffer sized for it, are never touched.
TEST(StuffedWordTest, StoresNoFurtherThanItsStatedReach) {
  for (const std::uint64_t word : Cases()) {
    SCOPED_TRACE(Hex(word));
    std::array<std::uint8_t, kRoomBytes> out;
    out.fill(0xA5);
    PutStuffedWord(out.data(), word);
    for (std::size_t i = kStuffedWordStoreBytes; i < out.size(); ++i) {
      ASSERT_EQ(out[i], 0xA5) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace zv::test
