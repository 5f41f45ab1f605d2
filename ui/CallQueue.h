// Calls handed from any thread to the one thread that runs them, each waited for by its caller:
// the hand-off to a UI thread, whatever wakes that thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zv {

class CallQueue {
 public:
  // Queues `call`, then runs `wake`, which must make the running thread call RunQueued soon, and
  // returns once `call` has returned or thrown there. Several threads may wait at once.
  void RunThere(const std::function<void()>& call, const std::function<void()>& wake);

  // On the running thread: runs the queued calls in order, each marked done as it returns. A
  // call that throws ends its caller's wait like one that returns.
  void RunQueued();

 private:
  struct PendingCall {
    const std::function<void()>* call = nullptr;
    bool done = false;
  };

  // The queue is handed over under this lock of our own, not through the toolkit's messages, so
  // that ThreadSanitizer, which cannot see a toolkit's own locks, sees the hand-off.
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<PendingCall*> queue_;
};

}  // namespace zv
