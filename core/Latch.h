// A count of arrivals that threads wait on until it reaches zero, as std::latch, but built on a
// mutex and a condition variable. GCC 12's std::latch and std::atomic::wait go, on Windows,
// through libstdc++'s fallback for systems without futexes, which can lose a wake-up: a waiter
// then sleeps for ever. That was seen under Wine, both in a test and in the program.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace zv {

class Latch {
 public:
  explicit Latch(std::ptrdiff_t count) : count_(count) {}
  Latch(const Latch&) = delete;
  Latch& operator=(const Latch&) = delete;

  void CountDown() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) reachedZero_.notify_all();
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    reachedZero_.wait(lock, [this] { return count_ == 0; });
  }

  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    if (count_ > 0 && --count_ == 0) reachedZero_.notify_all();
    reachedZero_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reachedZero_;
  std::ptrdiff_t count_;
};

}  // namespace zv
