// Follows the sequence numbers of a stream of RTP packets as they arrive: a number ahead of the
// one expected means the packets between were lost; one behind it, a packet out of order (it is
// counted lost as well, when its place was passed). The numbers wrap at 2^16.
#pragma once

#include <cstdint>
#include <optional>

namespace zv::load {

class RtpSequence {
 public:
  void Note(std::uint16_t sequence) {
    if (next_) {
      const auto gap = static_cast<std::int16_t>(static_cast<std::uint16_t>(sequence - *next_));
      if (gap < 0) {
        ++outOfOrder_;
        return;
      }
      lost_ += gap;
    }
    next_ = static_cast<std::uint16_t>(sequence + 1);
  }

  [[nodiscard]] std::int64_t Lost() const { return lost_; }
  [[nodiscard]] std::int64_t OutOfOrder() const { return outOfOrder_; }

 private:
  std::optional<std::uint16_t> next_;
  std::int64_t lost_ = 0;
  std::int64_t outOfOrder_ = 0;
};

}  // namespace zv::load
