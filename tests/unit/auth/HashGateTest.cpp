// The bound on hashes at once: never more than the bound run, a waiter whose client has gone
// leaves without hashing, the queue's length, and the order of the priorities in it.
#include "auth/HashGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {
namespace {

constexpr std::chrono::milliseconds kSlice{5};
// Bounds both the polling below and the hold inside HeldHashes::Hash, so neither waits forever
// when the expected state or the opening never comes.
constexpr std::chrono::seconds kPatience{20};

// Polls `condition` until it holds or the patience runs out.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The condition is tried before the clock is read, so it runs at least once, and a state reached
  // late still counts if it holds on the last look.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A hash that holds its place until the test opens the latch, counting how many hold at once.
class HeldHashes {
 public:
  // Meant to run inside the gate's callable: it counts itself in, notes its id, then blocks until
  // Open or the end of the patience, so the test can look at the gate while its places are taken.
  void Hash(int id) {
    const int now = ++inside_;
    int seen = most_.load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`: with now = 3 and seen =
    // 1, another thread storing 2 makes this one try again, while one storing 3 ends the loop.
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
    {
      std::unique_lock lock(mutex_);
      // Noted on entry, before the wait, so with a gate of one place the list is the order in
      // which waiters were served.
      order_.push_back(id);
      // Waiting releases the mutex, so other hashes can enter and Open can take it. The predicate
      // lets a hash that arrives after Open pass at once.
      opened_.wait_for(lock, kPatience, [this] { return open_; });
    }
    // Lowered while the caller still has its place in the gate; otherwise a successor could enter
    // first and push the count above the bound.
    --inside_;
    ++done_;
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    // Changed under the mutex, so a hash between testing the predicate and going to sleep cannot
    // miss the notification.
    open_ = true;
    opened_.notify_all();
  }
  [[nodiscard]] int Most() const { return most_.load(); }
  [[nodiscard]] int Done() const { return done_.load(); }
  std::vector<int> Order() {
    const std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
  std::atomic<int> done_{0};
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::vector<int> order_;
};

// Answers at once that the client is still there, so a waiter using it leaves the queue only by
// being served or turned away.
const ClientGoneWait kStays = [](std::chrono::milliseconds /*wait*/) { return false; };

TEST(HashGate, NeverRunsMoreThanItsBound) {
  for (const unsigned bound : {1U, 3U}) {
    constexpr int kThreads = 16;
    // The queue has room for all the threads, so none is turned away: with a bound of 3, 3 hash
    // and 13 wait.
    HashGate gate(bound, kThreads, kSlice);
    HeldHashes hashes;
    // Starts as Busy so that a Ran counted below can only come from Run. Each thread writes its
    // own element, read after the joins.
    std::vector<HashGate::Admission> admissions(kThreads, HashGate::Admission::Busy);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        admissions[i] = gate.Run(HashGate::Priority::Normal, kStays, [&] { hashes.Hash(i); });
      });
    }
    EXPECT_TRUE(Eventually([&] {
      return gate.Running() == bound && gate.Waiting() == kThreads - bound;
    })) << "running "
        << gate.Running() << ", waiting " << gate.Waiting();
    hashes.Open();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(hashes.Most(), static_cast<int>(bound));
    EXPECT_EQ(gate.MostRunning(), bound);
    EXPECT_EQ(hashes.Done(), kThreads);
    EXPECT_EQ(std::count(admissions.begin(), admissions.end(), HashGate::Admission::Ran), kThreads);
    EXPECT_EQ(gate.Waiting(), 0U);
    EXPECT_EQ(gate.Running(), 0U);
  }
}

TEST(HashGate, AWaiterWhoseClientHasGoneLeavesWithoutHashing) {
  HashGate gate(1, 4, kSlice);
  HeldHashes hashes;
  std::thread holder(
      [&] { gate.Run(HashGate::Priority::Normal, kStays, [&] { hashes.Hash(0); }); });
  // The holder must have the only place before the waiter starts, or the waiter could hash
  // straight away.
  ASSERT_TRUE(Eventually([&] { return gate.Running() == 1; }));

  std::atomic<bool> gone{false};
  std::atomic<int> looks{0};
  std::atomic<bool> hashed{false};
  HashGate::Admission admission = HashGate::Admission::Ran;
  std::thread waiter([&] {
    admission = gate.Run(
        HashGate::Priority::Normal,
        [&](std::chrono::milliseconds /*wait*/) {
          ++looks;
          return gone.load();
        },
        [&] { hashed = true; });
  });
  // A look already made shows that the waiter asked about its client and stayed; only then does
  // the client go.
  ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1 && looks.load() > 0; }));
  gone = true;
  // The latch is still closed here, so the waiter leaves while the only place is taken.
  waiter.join();
  EXPECT_EQ(admission, HashGate::Admission::ClientGone);
  EXPECT_FALSE(hashed.load());
  EXPECT_EQ(gate.Waiting(), 0U);
  hashes.Open();
  holder.join();
  EXPECT_EQ(gate.Running(), 0U);
}

struct QueueCase {
  const char* name;
  // The waiters that arrive, in order, while one hash holds the only place.
  std::vector<HashGate::Priority> arrivals;
  // Which of them are turned away (by index), and in which order the others are served.
  std::vector<int> busy;
  std::vector<int> served;
};

TEST(HashGate, TheQueueIsBoundedAndPenalizedWaitersGiveWay) {
  using P = HashGate::Priority;
  // The queue holds two. When it is full, a newcomer displaces the latest arrival of the lowest
  // kind below its own: for Penalized, Penalized, Normal, waiter 1 leaves and the order is 2, 0.
  const QueueCase cases[] = {
      {"the third normal waiter finds the queue full",
       {P::Normal, P::Normal, P::Normal},
       {2},
       {0, 1}},
      {"a penalized one too", {P::Normal, P::Normal, P::Penalized}, {2}, {0, 1}},
      {"a normal newcomer pushes out the last penalized waiter",
       {P::Penalized, P::Penalized, P::Normal},
       {1},
       {2, 0}},
      {"and is served before the penalized ones", {P::Penalized, P::Normal}, {}, {1, 0}},
      {"a trusted newcomer pushes out the last normal waiter",
       {P::Normal, P::Normal, P::Trusted},
       {1},
       {2, 0}},
      {"but not another trusted one", {P::Trusted, P::Trusted, P::Trusted}, {2}, {0, 1}},
      {"each kind in order of arrival, the trusted first",
       {P::Penalized, P::Normal, P::Trusted},
       {0},
       {2, 1}},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    HashGate gate(1, 2, kSlice);
    // Kept apart from `hashes`, so the holder's id does not show up in the order compared at the
    // end.
    HeldHashes holding;
    std::thread holder(
        [&] { gate.Run(HashGate::Priority::Normal, kStays, [&] { holding.Hash(-1); }); });
    ASSERT_TRUE(Eventually([&] { return gate.Running() == 1; }));
    HeldHashes hashes;
    // Opened in advance: these hashes only record their order and pass on.
    hashes.Open();
    std::vector<HashGate::Admission> admissions(c.arrivals.size(), HashGate::Admission::Ran);
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
      // Both counts are read before the thread starts, or its arrival might already be included
      // and no change would be seen. A newcomer that pushes one out leaves the queue's length at
      // 2, but the finished count rises.
      const std::size_t queuedBefore = gate.Waiting();
      const int finishedBefore = finished.load();
      threads.emplace_back([&, i] {
        admissions[i] = gate.Run(c.arrivals[i], kStays, [&] { hashes.Hash(static_cast<int>(i)); });
        ++finished;
      });
      // Each arrives after the one before has queued, or been turned away, or pushed one out.
      ASSERT_TRUE(Eventually(
          [&] { return gate.Waiting() > queuedBefore || finished.load() > finishedBefore; }));
    }
    // Only now does the place come free, with the whole queue formed, so the order depends on
    // priority and arrival alone.
    holding.Open();
    for (std::thread& thread : threads) thread.join();
    holder.join();
    std::vector<int> busy;
    for (std::size_t i = 0; i < admissions.size(); ++i) {
      if (admissions[i] == HashGate::Admission::Busy) busy.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(busy, c.busy);
    EXPECT_EQ(hashes.Order(), c.served);
  }
}

}  // namespace
}  // namespace zv
