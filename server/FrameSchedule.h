// When a paced stream's frames are due: frame k at start + k / R, on a grid fixed at the start,
// so that rounding and the time each frame takes never add up to a drift of the rate. A frame
// that comes late is sent at once, and the frames it was late for are skipped, not made up:
// a client slower than R gets frames as fast as it reads, with no burst once it catches up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace zv {

class FrameSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // `framesPerSecond` > 0, or nothing for no pacing; `start` is when the first frame is due.
  FrameSchedule(std::optional<double> framesPerSecond, Clock::time_point start);

  // When the next frame may be made, asked at `now`; counts that frame. Returns `now` or earlier
  // when it is due already (or the stream is not paced).
  Clock::time_point NextFrameDue(Clock::time_point now);

  // Sleeps until the next frame is due; returns at once when it is due already.
  void WaitForNextFrame();

 private:
  std::optional<double> framesPerSecond_;
  Clock::time_point start_;
  // The grid slot of the next frame: slot k is due at start + k / R.
  std::uint64_t nextSlot_ = 0;
};

}  // namespace zv
