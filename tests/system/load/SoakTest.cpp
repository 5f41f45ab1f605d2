// Mixed clients for a while: fast readers, paced readers, and clients that come and go in every
// way. Once the server has warmed up, its resident memory, open descriptors and threads stay
// flat. ZV_SOAK_SECONDS sets the length: 20 seconds by default, as in CI; the long run is
//   ZV_SOAK_SECONDS=600 ctest --test-dir BUILD -L soak --output-on-failure
// Each sample is printed on a line of its own: seconds, resident KiB, live heap KiB,
// descriptors, threads. Memory is judged on resident memory, or on the live heap in the
// sanitizer builds (see CheckedMemoryKiB).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/system/load/CountingReader.h"
#include "tests/system/load/Gauges.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFastReaders = 2;
constexpr int kPacedReaders = 2;
// About a viewer's pace: 25 frames a second.
constexpr std::chrono::milliseconds kViewerPause{40};
// The client that comes and goes connects about this often.
constexpr std::chrono::milliseconds kChurnPause{50};
// The first part of the run, left out of the comparison: the allocator and the socket buffers
// reach their working sizes, and the paced readers' workers fill their buffers.
constexpr double kWarmUpShare = 0.3;
constexpr std::size_t kMemoryMarginKiB = 16 * 1024;
constexpr double kMemoryMarginShare = 0.10;
constexpr std::size_t kDescriptorMargin = 4;
constexpr std::size_t kThreadMargin = 4;

std::chrono::seconds SoakDuration() {
  const char* text = std::getenv("ZV_SOAK_SECONDS");
  if (text == nullptr) return kDefaultSoakDuration;
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
  if (error != std::errc() || *end != '\0' || seconds < 5) {
    ADD_FAILURE() << "ZV_SOAK_SECONDS must be a whole number of seconds, at least 5: " << text;
    return kDefaultSoakDuration;
  }
  return std::chrono::seconds(seconds);
}

struct Sample {
  double seconds;
  std::size_t residentKiB;
  std::size_t liveHeapKiB;
  std::size_t checkedKiB;
  std::size_t descriptors;
  std::size_t threads;
};

std::size_t Median(std::vector<std::size_t> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The median of one gauge over the samples taken from one share of the run until another; the
// last samples may come a little after the run's nominal end.
template <class Gauge>
std::size_t MedianBetween(const std::vector<Sample>& samples, double from, double to,
                          double runSeconds, Gauge gauge) {
  std::vector<std::size_t> values;
  for (const Sample& sample : samples) {
    if (sample.seconds >= from * runSeconds && (to >= 1.0 || sample.seconds < to * runSeconds)) {
      values.push_back(gauge(sample));
    }
  }
  return Median(values);
}

struct ChurnTally {
  std::atomic<long long> connections{0};
  std::atomic<long long> failures{0};
};

// Connects, reads a varying share of the stream's start, and leaves with a close or a reset,
// again and again until `stop`.
void ComeAndGo(std::uint16_t port, const std::atomic<bool>& stop, ChurnTally& tally) {
  for (long long n = 0; !stop.load(); ++n) {
    const auto next = Clock::now() + kChurnPause;
    {
      LoopbackClient client(port);
      std::string bytes;
      bool ok = client.Connected();
      if (ok && n % 3 != 0) ok = ReadResponseHead(client, bytes);
      if (ok && n % 3 == 2) ok = client.ReadExactly(static_cast<std::size_t>(n % 5000) + 1, bytes);
      if (!ok) ++tally.failures;
      if (n % 2 == 0) client.Reset();
    }
    ++tally.connections;
    WaitUntil([&] { return stop.load(); },
              std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
  }
}

TEST(Soak, MixedClientsKeepMemoryAndDescriptorsFlat) {
  const std::chrono::seconds duration = SoakDuration();
  const std::chrono::milliseconds interval =
      std::max<std::chrono::milliseconds>(std::chrono::seconds(1), duration / 60);
  RunningServer server;
  ASSERT_TRUE(WarmUp(server));
  const std::size_t threadsIdle = CountThreads();
  const std::size_t descriptorsIdle = CountOpenDescriptors();

  std::vector<std::unique_ptr<CountingReader>> readers;
  readers.reserve(kFastReaders + kPacedReaders);
  for (int i = 0; i < kFastReaders; ++i) {
    readers.push_back(std::make_unique<CountingReader>(server.Port()));
  }
  for (int i = 0; i < kPacedReaders; ++i) {
    readers.push_back(std::make_unique<CountingReader>(server.Port(), kViewerPause, 8));
  }
  std::atomic<bool> stop{false};
  ChurnTally churn;
  std::thread churner(ComeAndGo, server.Port(), std::cref(stop), std::ref(churn));

  std::vector<Sample> samples;
  const Clock::time_point start = Clock::now();
  std::printf(
      "soak: %lld s, a sample every %lld ms\n"
      "seconds  resident_KiB  live_heap_KiB  descriptors  threads\n",
      static_cast<long long>(duration.count()), static_cast<long long>(interval.count()));
  for (Clock::time_point next = start + interval; next <= start + duration; next += interval) {
    WaitUntil([&] { return Clock::now() >= next; }, interval * 2);
    const Sample sample{std::chrono::duration<double>(Clock::now() - start).count(),
                        ResidentKiB(),
                        LiveHeapKiB(),
                        CheckedMemoryKiB(),
                        CountOpenDescriptors(),
                        CountThreads()};
    samples.push_back(sample);
    std::printf("%7.1f  %12zu  %13zu  %11zu  %7zu\n", sample.seconds, sample.residentKiB,
                sample.liveHeapKiB, sample.descriptors, sample.threads);
    std::fflush(stdout);
  }
  stop.store(true);
  churner.join();

  long long fastParts = 0;
  long long pacedParts = 0;
  for (std::size_t i = 0; i < readers.size(); ++i) {
    EXPECT_FALSE(readers[i]->Failed()) << "reader " << i;
    EXPECT_EQ(readers[i]->BadParts(), 0) << "reader " << i;
    EXPECT_GT(readers[i]->Parts(), 0) << "reader " << i;
    (i < kFastReaders ? fastParts : pacedParts) += readers[i]->Parts();
  }
  readers.clear();
  const double runSeconds = std::chrono::duration<double>(duration).count();
  std::printf(
      "soak: fast readers received %lld parts, paced readers %lld; %lld connections came and "
      "went, %lld of them failed\n",
      fastParts, pacedParts, churn.connections.load(), churn.failures.load());
  EXPECT_EQ(churn.failures.load(), 0);
  EXPECT_GT(churn.connections.load(), 0);

  // Flat: the samples of the last fifth against those just after the warm-up.
  const auto memory = [](const Sample& s) { return s.checkedKiB; };
  const auto descriptors = [](const Sample& s) { return s.descriptors; };
  const auto threads = [](const Sample& s) { return s.threads; };
  const std::size_t memoryWarm = MedianBetween(samples, kWarmUpShare, 0.5, runSeconds, memory);
  const std::size_t memoryLast = MedianBetween(samples, 0.8, 1.0, runSeconds, memory);
  const std::size_t descriptorsWarm =
      MedianBetween(samples, kWarmUpShare, 0.5, runSeconds, descriptors);
  const std::size_t descriptorsLast = MedianBetween(samples, 0.8, 1.0, runSeconds, descriptors);
  const std::size_t threadsWarm = MedianBetween(samples, kWarmUpShare, 0.5, runSeconds, threads);
  const std::size_t threadsLast = MedianBetween(samples, 0.8, 1.0, runSeconds, threads);
  std::printf(
      "soak: medians after the warm-up / at the end: %s %zu / %zu KiB, descriptors %zu / %zu, "
      "threads %zu / %zu\n",
      CheckedMemoryName(), memoryWarm, memoryLast, descriptorsWarm, descriptorsLast, threadsWarm,
      threadsLast);
  ASSERT_GT(memoryWarm, 0u);
  const auto memoryMarginKiB =
      std::max(kMemoryMarginKiB,
               static_cast<std::size_t>(static_cast<double>(memoryWarm) * kMemoryMarginShare));
  EXPECT_LE(memoryLast, memoryWarm + memoryMarginKiB) << CheckedMemoryName();
  EXPECT_LE(descriptorsLast, descriptorsWarm + kDescriptorMargin);
  EXPECT_LE(threadsLast, threadsWarm + kThreadMargin);

  // Once every client has gone, so has everything the server held for them.
  EXPECT_TRUE(WaitUntil(
      [&] { return CountOpenDescriptors() <= descriptorsIdle && CountThreads() <= threadsIdle; },
      kSettleTimeout))
      << "descriptors " << CountOpenDescriptors() << " (idle " << descriptorsIdle << "), threads "
      << CountThreads() << " (idle " << threadsIdle << ")";
  EXPECT_TRUE(server.Ui().Messages().empty());
}

}  // namespace
}  // namespace zv::test
