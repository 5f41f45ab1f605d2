#include "auth/HashGate.h"

#include <algorithm>
#include <thread>

#include "core/Constants.h"

namespace zv {

HashGate::HashGate(unsigned concurrency, std::size_t queueLength, std::chrono::milliseconds slice)
    : concurrency_(std::max(concurrency, 1U)), queueLength_(queueLength), slice_(slice) {}

HashGate::Admission HashGate::Run(Priority priority, const ClientGoneWait& clientGone,
                                  const std::function<void()>& hash) {
  {
    std::unique_lock lock(mutex_);
    if (running_ >= concurrency_ || !queue_.empty()) {
      if (queue_.size() >= queueLength_) {
        // The newcomer takes the place of the last waiter if that one's priority is lower.
        if (queue_.empty() || queue_.back()->priority <= priority) return Admission::Busy;
        queue_.back()->turn = Turn::PushedOut;
        queue_.pop_back();
        turnGiven_.notify_all();
      }
      const auto place = std::find_if(queue_.begin(), queue_.end(),
                                      [&](const Waiter* w) { return w->priority > priority; });
      // The waiter lives on this stack for as long as it is queued: AwaitTurn returns only once
      // it has left the queue, by its turn, by being pushed out, or by taking itself out.
      Waiter waiter{priority};
      // cppcheck-suppress danglingLifetime
      queue_.insert(place, &waiter);
      Admission refusal = Admission::Busy;
      if (!AwaitTurn(lock, waiter, clientGone, refusal)) return refusal;
    } else {
      ++running_;
      mostRunning_ = std::max(mostRunning_, running_);
    }
  }
  struct LeaveOnExit {
    HashGate& gate;
    ~LeaveOnExit() { gate.Leave(); }
  } leave{*this};
  hash();
  return Admission::Ran;
}

bool HashGate::AwaitTurn(std::unique_lock<std::mutex>& lock, Waiter& waiter,
                         const ClientGoneWait& clientGone, Admission& refusal) {
  for (;;) {
    turnGiven_.wait_for(lock, slice_, [&] { return waiter.turn != Turn::Waiting; });
    if (waiter.turn == Turn::Granted) return true;
    if (waiter.turn == Turn::PushedOut) {
      refusal = Admission::Busy;
      return false;
    }
    // Looking at the socket takes a system call: not under the lock.
    lock.unlock();
    const bool gone = clientGone(std::chrono::milliseconds(0));
    lock.lock();
    if (!gone) continue;
    if (waiter.turn == Turn::Granted) {
      // The turn came while the client was being looked at: it goes to the next waiter.
      --running_;
      PassOn();
    } else if (waiter.turn == Turn::Waiting) {
      queue_.remove(&waiter);
    }
    refusal = Admission::ClientGone;
    return false;
  }
}

void HashGate::PassOn() {
  while (running_ < concurrency_ && !queue_.empty()) {
    queue_.front()->turn = Turn::Granted;
    queue_.pop_front();
    ++running_;
    mostRunning_ = std::max(mostRunning_, running_);
  }
  turnGiven_.notify_all();
}

void HashGate::Leave() {
  const std::lock_guard lock(mutex_);
  --running_;
  PassOn();
}

std::size_t HashGate::Waiting() const {
  const std::lock_guard lock(mutex_);
  return queue_.size();
}

unsigned HashGate::Running() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

unsigned HashGate::MostRunning() const {
  const std::lock_guard lock(mutex_);
  return mostRunning_;
}

unsigned HashConcurrencyHere() { return std::max(std::thread::hardware_concurrency(), 1U); }

std::size_t HashQueueLengthHere() {
  return static_cast<std::size_t>(HashConcurrencyHere()) * kHashQueuePerCore;
}

}  // namespace zv
