#include "server/FrameSchedule.h"

#include <cmath>
#include <thread>

namespace zv {

FrameSchedule::FrameSchedule(std::optional<double> framesPerSecond, Clock::time_point start)
    : framesPerSecond_(framesPerSecond), start_(start) {}

FrameSchedule::Clock::time_point FrameSchedule::NextFrameDue(Clock::time_point now) {
  if (!framesPerSecond_) return now;
  const double rate = *framesPerSecond_;
  const auto SlotTime = [&](std::uint64_t slot) {
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(slot) / rate));
  };
  const Clock::time_point due = SlotTime(nextSlot_);
  if (due >= now) {
    ++nextSlot_;
    return due;
  }
  // Late: this frame goes now, in the slot it falls into, and the next one waits for the slot
  // after it.
  const double elapsedSeconds = std::chrono::duration<double>(now - start_).count();
  const auto current = static_cast<std::uint64_t>(std::floor(elapsedSeconds * rate));
  nextSlot_ = std::max(nextSlot_, current) + 1;
  return due;
}

void FrameSchedule::WaitForNextFrame() {
  Clock::time_point now = Clock::now();
  const Clock::time_point due = NextFrameDue(now);
  // A sleep may end up to a millisecond early where the system sleeps in whole milliseconds
  // (MinGW's sleep rounds down), so it is taken again until the clock says the frame is due.
  for (; now < due; now = Clock::now()) std::this_thread::sleep_until(due);
}

}  // namespace zv
