// A client that reads its stream on a thread of its own, as fast as it comes or at a set pace,
// counting the parts and checking one in `checkEvery` whole (its head and its decoded JPEG).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "tests/support/Loopback.h"

namespace zv::test {

class CountingReader {
 public:
  // A zero `pause` reads as fast as the stream comes; otherwise the reader waits that long
  // after each part.
  explicit CountingReader(std::uint16_t port,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                          int checkEvery = 64);
  // Stops reading and closes the connection.
  ~CountingReader();
  CountingReader(const CountingReader&) = delete;
  CountingReader& operator=(const CountingReader&) = delete;

  [[nodiscard]] long long Parts() const { return parts_.load(); }
  [[nodiscard]] long long BadParts() const { return badParts_.load(); }
  // Whether the stream ended or broke before the reader was stopped.
  [[nodiscard]] bool Failed() const { return failed_.load(); }

  // Parts per second over `window`; 0 if the stream broke.
  [[nodiscard]] double Rate(std::chrono::milliseconds window) const;

 private:
  void Run();
  // Waits `pause`; false once the reader is being stopped.
  bool Pause();

  const std::chrono::milliseconds pause_;
  const int checkEvery_;
  LoopbackClient client_;
  std::atomic<long long> parts_{0};
  std::atomic<long long> badParts_{0};
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::mutex stopMutex_;
  std::condition_variable stopRequested_;
  std::thread thread_;
};

}  // namespace zv::test
