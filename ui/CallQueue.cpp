#include "ui/CallQueue.h"

namespace zv {

void CallQueue::RunThere(const std::function<void()>& call, const std::function<void()>& wake) {
  PendingCall pending;
  pending.call = &call;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&pending);
  }
  wake();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return pending.done; });
}

void CallQueue::RunQueued() {
  for (;;) {
    PendingCall* pending = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      pending = queue_.front();
      queue_.pop_front();
    }
    try {
      (*pending->call)();
    } catch (...) {
      // The caller learns nothing more from a failure than from a return: both end its wait.
    }
    // Marked and notified under the lock: once the waiter sees `done`, it may return and
    // destroy `pending`, so nothing here may touch it after the lock is released.
    const std::lock_guard lock(mutex_);
    pending->done = true;
    finished_.notify_all();
  }
}

}  // namespace zv
