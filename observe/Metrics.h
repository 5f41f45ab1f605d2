// The counters behind the metrics, shared by every worker: plain atomics, added to with relaxed
// order (a scrape needs no order between them). A stream adds its frames and bytes about once a
// second, not per frame (ServerEvents::Sent).
//
// With several cameras, each also has counters of its own, all made up front so that an event
// finds its camera's by index, without a lock or an allocation. An event names its camera by
// number (1 for the first); an event without one, or of a number beyond the cameras counted,
// adds to the process's totals alone, and so does every event when there is one camera.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "observe/MetricsSnapshot.h"
#include "server/ServerEvents.h"

namespace zv {

// Whether the metrics count the connections given each fault (under --fault).
enum class FaultCounts { Off, On };
// Whether the metrics count RTSP sessions (under --rtsp-port).
enum class RtspCounts { Off, On };

class Metrics {
 public:
  // `checksWaiting` says how many password checks wait for their turn; none given: 0.
  // `cameraCount`: the cameras of the process; beyond 1, each has counters of its own.
  explicit Metrics(std::string version, std::function<std::size_t()> checksWaiting = {},
                   int cameraCount = 1, FaultCounts faultCounts = FaultCounts::Off,
                   RtspCounts rtspCounts = RtspCounts::Off);

  // The camera's listener listens on `port`; until then its counts are not shown.
  void Listening(int camera, std::uint16_t port);
  void ConnectionStarted(std::optional<int> camera = std::nullopt);
  // `faults` names the faults the connection was given, as ConnectionSummary::faults does.
  void ConnectionEnded(ConnectionEnd end, std::optional<int> camera = std::nullopt,
                       std::string_view faults = {});
  void Sent(std::int64_t frames, std::int64_t bytes, std::optional<int> camera = std::nullopt);
  void FirstFrameSent(std::chrono::steady_clock::duration latency);
  void Refused(Refusal reason, std::optional<int> camera = std::nullopt);
  void LoginFailed(std::optional<int> camera = std::nullopt);
  // An RTSP session's start, frames and end, by its transport (RtspUdp or RtspTcp). Its end's
  // faults and a peer given up count as a connection's do.
  void SessionStarted(Transport transport);
  void SessionSent(Transport transport, std::int64_t frames, std::int64_t bytes);
  void SessionEnded(Transport transport, ConnectionEnd end, std::string_view faults = {});

  [[nodiscard]] MetricsSnapshot Read() const;

 private:
  using Counter = std::atomic<std::int64_t>;
  static void Add(Counter& counter, std::int64_t value) {
    counter.fetch_add(value, std::memory_order_relaxed);
  }
  static std::int64_t Get(const Counter& counter) {
    return counter.load(std::memory_order_relaxed);
  }

  struct CameraCounters {
    std::atomic<std::uint16_t> port{0};
    Counter open{0};
    Counter total{0};
    Counter frames{0};
    Counter bytes{0};
    std::array<Counter, 2> refusals{};
    Counter failedLogins{0};
  };
  // The counters of camera `camera`; null when the event has none of its own.
  CameraCounters* Camera(std::optional<int> camera);
  // Counts the faults named in `faults` ("drop,corrupt"), and a peer given up.
  void Ended(ConnectionEnd end, std::string_view faults);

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
  const FaultCounts faultCounts_;
  std::array<Counter, kFaultKindCount> faultConnections_{};
  const RtspCounts rtspCounts_;
  struct SessionCounters {
    Counter open{0};
    Counter total{0};
    Counter frames{0};
    Counter bytes{0};
  };
  // By RtspTransportIndex.
  std::array<SessionCounters, kRtspTransportCount> sessions_{};
  // Index k - 1 for camera k; empty with one camera. Never resized, so the counters stay put.
  std::vector<CameraCounters> cameras_;
};

}  // namespace zv
