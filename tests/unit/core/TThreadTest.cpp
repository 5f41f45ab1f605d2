#include "core/TThread.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/Latch.h"

namespace zv {
namespace {

constexpr auto kAllEndedTimeout = std::chrono::seconds(60);

// What the threads report to the test: how many bodies ran and how many objects were deleted.
struct Tally {
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;
  int deleted = 0;
};

// A thread that tells the tally when it is deleted; what its body adds is the subclass's.
class TalliedThread : public TThread {
 public:
  explicit TalliedThread(Tally& tally) : tally_(tally) {}
  ~TalliedThread() override {
    std::lock_guard lock(tally_.mutex);
    ++tally_.deleted;
    tally_.changed.notify_all();
  }

 protected:
  // Counts a body that ran, and did what it should have done.
  void Ran() {
    std::lock_guard lock(tally_.mutex);
    ++tally_.ran;
  }

 private:
  Tally& tally_;
};

class CountingThread final : public TalliedThread {
 public:
  using TalliedThread::TalliedThread;

 protected:
  void Execute() override { Ran(); }
};

// Threads that free themselves are started as connections are accepted, by several listeners at
// once, each thread short. Every one must run its body once and be deleted once: a lost wake-up
// in the start-up hand-off leaves a thread, and its client, waiting for ever.
TEST(TThreadTest, EveryThreadThatFreesItselfRunsAndIsDeleted) {
  constexpr int kStarters = 4;
  constexpr int kThreadsEach = 500;
  constexpr int kThreads = kStarters * kThreadsEach;
  Tally tally;
  std::vector<std::thread> starters;
  starters.reserve(kStarters);
  for (int s = 0; s < kStarters; ++s) {
    starters.emplace_back([&] {
      for (int i = 0; i < kThreadsEach; ++i) {
        TThread::StartFreeOnTerminate(std::make_unique<CountingThread>(tally));
      }
    });
  }
  for (std::thread& starter : starters) starter.join();
  std::unique_lock lock(tally.mutex);
  const bool allEnded =
      tally.changed.wait_for(lock, kAllEndedTimeout, [&] { return tally.deleted == kThreads; });
  EXPECT_TRUE(allEnded) << tally.deleted << " of " << kThreads << " deleted";
  EXPECT_EQ(tally.ran, tally.deleted);
}

// A connection's thread has a small stack of its own size, not the system's default; its body
// must still have the room that size promises (a format's first frame loads and rasterises the
// font on it).
class DeepThread final : public TalliedThread {
 public:
  using TalliedThread::TalliedThread;

 protected:
  void Execute() override {
    // Three quarters of the promised stack, a byte of every kilobyte written and read back.
    constexpr std::size_t kStepBytes = 1024;
    std::array<volatile std::uint8_t, kWorkerStackBytes * 3 / 4> deep;
    for (std::size_t i = 0; i < deep.size(); i += kStepBytes) {
      deep[i] = static_cast<std::uint8_t>(i / kStepBytes % 251 + 1);
    }
    bool intact = true;
    for (std::size_t i = 0; i < deep.size(); i += kStepBytes) {
      intact = intact && deep[i] == static_cast<std::uint8_t>(i / kStepBytes % 251 + 1);
    }
    if (intact) Ran();
  }
};

TEST(TThreadTest, AThreadThatFreesItselfHasTheStackItWasPromised) {
  Tally tally;
  TThread::StartFreeOnTerminate(std::make_unique<DeepThread>(tally));
  std::unique_lock lock(tally.mutex);
  ASSERT_TRUE(tally.changed.wait_for(lock, kAllEndedTimeout, [&] { return tally.deleted == 1; }));
  EXPECT_EQ(tally.ran, 1);
}

TEST(LatchTest, WaitersGoOnlyOnceEveryoneHasArrived) {
  constexpr int kThreads = 8;
  Latch allArrived(kThreads);
  std::mutex mutex;
  int arrivedBeforeAnyLeft = 0;
  int leftEarly = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      {
        std::lock_guard lock(mutex);
        ++arrivedBeforeAnyLeft;
      }
      allArrived.ArriveAndWait();
      std::lock_guard lock(mutex);
      if (arrivedBeforeAnyLeft != kThreads) ++leftEarly;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(leftEarly, 0);
}

}  // namespace
}  // namespace zv
