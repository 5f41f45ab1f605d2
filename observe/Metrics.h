// The counters behind the metrics, shared by every worker: plain atomics, added to with relaxed
// order (a scrape needs no order between them). A stream adds its frames and bytes about once a
// second, not per frame (ServerEvents::Sent).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "observe/MetricsSnapshot.h"
#include "server/ServerEvents.h"

namespace zv {

class Metrics {
 public:
  // `checksWaiting` says how many password checks wait for their turn; none given: 0.
  explicit Metrics(std::string version, std::function<std::size_t()> checksWaiting = {});

  void ConnectionStarted();
  void ConnectionEnded(ConnectionEnd end);
  void Sent(std::int64_t frames, std::int64_t bytes);
  void FirstFrameSent(std::chrono::steady_clock::duration latency);
  void Refused(Refusal reason);
  void LoginFailed();

  [[nodiscard]] MetricsSnapshot Read() const;

 private:
  using Counter = std::atomic<std::int64_t>;
  static void Add(Counter& counter, std::int64_t value) {
    counter.fetch_add(value, std::memory_order_relaxed);
  }
  static std::int64_t Get(const Counter& counter) {
    return counter.load(std::memory_order_relaxed);
  }

  const std::string version_;
  const std::function<std::size_t()> checksWaiting_;
  Counter open_{0};
  Counter total_{0};
  Counter frames_{0};
  Counter bytes_{0};
  std::array<Counter, kFirstFrameBucketCount> firstFrameBuckets_{};
  Counter firstFrameBeyond_{0};
  Counter firstFrameSumNanoseconds_{0};
  std::array<Counter, 2> refusals_{};
  Counter failedLogins_{0};
  Counter peersGivenUp_{0};
};

}  // namespace zv
