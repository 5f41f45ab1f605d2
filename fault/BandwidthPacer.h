// When a stream limited to a byte rate may send its next bytes: byte n is due at
// start + n / rate, so that the rate holds over the whole stream whatever the pieces' sizes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "core/Constants.h"

namespace zv {

class BandwidthPacer {
 public:
  using Clock = std::chrono::steady_clock;

  BandwidthPacer(std::int64_t bytesPerSecond, Clock::time_point start)
      : bytesPerSecond_(bytesPerSecond), start_(start) {}

  // When the bytes after the first `sentBytes` may go.
  [[nodiscard]] Clock::time_point DueAfter(std::int64_t sentBytes) const {
    const auto seconds = static_cast<double>(sentBytes) / static_cast<double>(bytesPerSecond_);
    return start_ +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  // The most bytes to send at once: what the rate sends in kPacedPieceInterval, from one byte
  // up to kPacedPieceMaxBytes.
  [[nodiscard]] std::size_t PieceBytes() const {
    const std::int64_t perInterval = bytesPerSecond_ * kPacedPieceInterval.count() / 1000;
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(perInterval, 1, static_cast<std::int64_t>(kPacedPieceMaxBytes)));
  }

 private:
  std::int64_t bytesPerSecond_;
  Clock::time_point start_;
};

}  // namespace zv
