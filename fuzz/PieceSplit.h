// How a fuzz input is sent: its first bytes choose the sizes of the pieces in which the rest
// arrives, so that the fuzzer explores splits (one-byte drips, a field's name or value cut in
// two, a head in one piece) as it explores the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zv {

// Input layout: byte 0's low three bits give a count k of size bytes (0 to 7) that follow it;
// the rest is what the client sends. With k = 0 it arrives in one piece. Otherwise the size
// bytes give the pieces' sizes in turn, over and over: 0 is all that is left, 1 to 127 that
// many bytes, 128 to 255 are (b - 127) * 64 bytes (64 to 8192).
class PieceSplit {
 public:
  explicit PieceSplit(std::span<const std::uint8_t> input);

  // The bytes the client sends, all of them.
  [[nodiscard]] std::string_view Sent() const { return sent_; }
  // The same bytes in the pieces they arrive in; none empty, together exactly Sent().
  [[nodiscard]] const std::vector<std::string_view>& Pieces() const { return pieces_; }

 private:
  std::string_view sent_;
  std::vector<std::string_view> pieces_;
};

}  // namespace zv
