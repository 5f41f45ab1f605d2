// Writing the scan's bits as bytes a whole 64-bit word at a time, with the zero byte that must
// follow every 0xFF byte of entropy-coded data so that no bits of it read as a marker.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zv {

// The most bytes PutStuffedWord may store past `out`: the sixteen of a word of 0xFF bytes, and
// up to seven more that it writes beyond the last byte it keeps, as its stores are whole words.
inline constexpr std::size_t kStuffedWordStoreBytes = 24;

// A mask with the top bit of each byte of `word` that is 0xFF set, and no other bit. Exact:
// the low seven bits of each byte are summed apart from its top bit, so no carry crosses bytes.
constexpr std::uint64_t ByteFFMask(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return word & ((word & kLow7) + 0x0101010101010101u) & ~kLow7;
}

// True when any byte of `word` is 0xFF.
constexpr bool HasByteFF(std::uint64_t word) { return ByteFFMask(word) != 0; }

namespace stuffed_word_detail {

inline void StoreBigEndian(std::uint8_t* out, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(out, &word, sizeof word);
}

// The rare word with a 0xFF byte: each run of bytes up to and including a 0xFF is stored whole,
// then its zero, then the rest of the word goes on from there.
[[gnu::noinline]] inline std::uint8_t* PutStuffedBytes(std::uint8_t* out, std::uint64_t word,
                                                       std::uint64_t marks) {
  int left = 8;
  while (marks != 0) {
    const int taken = std::countl_zero(marks) / 8 + 1;  // up to and including the 0xFF
    StoreBigEndian(out, word);
    out += taken;
    *out++ = 0;
    left -= taken;
    // Shifting by 64 is undefined; a 0xFF in the last byte leaves nothing to go on with.
    if (left == 0) return out;
    word <<= 8 * taken;
    marks <<= 8 * taken;
  }
  StoreBigEndian(out, word);
  return out + left;
}

}  // namespace stuffed_word_detail

// Writes the eight bytes of `word`, the most significant first, each 0xFF followed by a zero
// byte, and returns the end of what it wrote. It may store up to kStuffedWordStoreBytes bytes
// from `out`, which must have room for them; what lies past the returned end is left undefined.
inline std::uint8_t* PutStuffedWord(std::uint8_t* out, std::uint64_t word) {
  const std::uint64_t marks = ByteFFMask(word);
  if (marks != 0) [[unlikely]] {
    return stuffed_word_detail::PutStuffedBytes(out, word, marks);
  }
  stuffed_word_detail::StoreBigEndian(out, word);
  return out + 8;
}

// PutStuffedWord of `first`, then of `second`, with one test for 0xFF bytes in both: in the
// usual run of words without any, that is one branch for two words.
inline std::uint8_t* PutStuffedPair(std::uint8_t* out, std::uint64_t first, std::uint64_t second) {
  if ((ByteFFMask(first) | ByteFFMask(second)) != 0) [[unlikely]] {
    return PutStuffedWord(PutStuffedWord(out, first), second);
  }
  stuffed_word_detail::StoreBigEndian(out, first);
  stuffed_word_detail::StoreBigEndian(out + 8, second);
  return out + 16;
}

}  // namespace zv
