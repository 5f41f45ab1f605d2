// When a paced stream's frames are due, asked at chosen moments of a clock the test holds.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "server/FrameSchedule.h"

namespace zv {
namespace {

using Clock = FrameSchedule::Clock;
using std::chrono::duration;
using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

Clock::time_point At(double seconds) {
  return kStart + duration_cast<Clock::duration>(duration<double>(seconds));
}

TEST(FrameSchedule, WithoutARateEveryFrameIsDueAtOnce) {
  FrameSchedule schedule(std::nullopt, kStart);
  for (const double seconds : {0.0, 0.0, 0.001, 5.0, 5.0}) {
    EXPECT_EQ(schedule.NextFrameDue(At(seconds)), At(seconds));
  }
}

// A worker that makes each frame in some time and asks again gets frame k at start + k / R
// exactly, however long each frame took, so that the rate cannot drift: after 2997 frames at
// 29.97 per second, 100 s have passed to the nanosecond's rounding.
TEST(FrameSchedule, FramesOnTimeAreDueOnAGridFixedAtTheStart) {
  for (const double rate : {25.0, 29.97, 0.5}) {
    SCOPED_TRACE(rate);
    FrameSchedule schedule(rate, kStart);
    Clock::time_point now = kStart;
    for (int frame = 0; frame <= 2997; ++frame) {
      const Clock::time_point due = schedule.NextFrameDue(now);
      ASSERT_LE(std::chrono::abs(due - At(frame / rate)), nanoseconds(1)) << "frame " << frame;
      // Waited until due, then made the frame in a varying time shorter than a period.
      now = due + duration_cast<Clock::duration>(duration<double>((frame % 7) / (8 * rate)));
    }
  }
}

// A frame asked for late is due at once; the slots it was late for are skipped, not made up:
// the frame after it waits for the next slot, so a client that catches up gets no burst.
TEST(FrameSchedule, ALateFrameGoesAtOnceAndTheNextWaitsForTheNextSlot) {
  FrameSchedule schedule(10.0, kStart);
  EXPECT_EQ(schedule.NextFrameDue(At(0.0)), At(0.0));
  EXPECT_EQ(schedule.NextFrameDue(At(0.01)), At(0.1));
  // 3.45 s late: the reader was slow. This frame goes now...
  const Clock::time_point late = At(3.55);
  EXPECT_LE(schedule.NextFrameDue(late), late);
  // ...and the next ones are due at the slots after it, 3.6 s, 3.7 s, on the same grid.
  EXPECT_EQ(schedule.NextFrameDue(At(3.551)), At(3.6));
  EXPECT_EQ(schedule.NextFrameDue(At(3.6)), At(3.7));
}

// A frame a little late (the sleep overslept) keeps the grid: the next one is due one period
// after its slot, not one period after the moment it went.
TEST(FrameSchedule, AFrameLateByLessThanAPeriodKeepsTheGrid) {
  FrameSchedule schedule(25.0, kStart);
  EXPECT_EQ(schedule.NextFrameDue(At(0.0)), At(0.0));
  EXPECT_EQ(schedule.NextFrameDue(At(0.001)), At(0.04));
  // The frame of the slot at 0.08 s is asked for 10 ms late: it goes at once...
  EXPECT_LE(schedule.NextFrameDue(At(0.09)), At(0.09));
  // ...and the next is due at 0.12 s, not 40 ms after it went.
  EXPECT_EQ(schedule.NextFrameDue(At(0.095)), At(0.12));
}

// The real wait: it sleeps until a frame is due, and not when one is due already.
TEST(FrameSchedule, WaitSleepsUntilTheFrameIsDue) {
  const Clock::time_point start = Clock::now();
  FrameSchedule schedule(20.0, start);
  schedule.WaitForNextFrame();
  schedule.WaitForNextFrame();
  schedule.WaitForNextFrame();
  // Frames 0, 1 and 2: the last was due 100 ms after the start.
  EXPECT_GE(Clock::now() - start, milliseconds(100));
}

}  // namespace
}  // namespace zv
