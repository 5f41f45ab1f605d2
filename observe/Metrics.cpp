#include "observe/Metrics.h"

namespace zv {

Metrics::Metrics(std::string version, std::function<std::size_t()> checksWaiting)
    : version_(std::move(version)), checksWaiting_(std::move(checksWaiting)) {}

void Metrics::ConnectionStarted() {
  Add(open_, 1);
  Add(total_, 1);
}

void Metrics::ConnectionEnded(ConnectionEnd end) {
  Add(open_, -1);
  if (end == ConnectionEnd::Vanished) Add(peersGivenUp_, 1);
}

void Metrics::Sent(std::int64_t frames, std::int64_t bytes) {
  if (frames != 0) Add(frames_, frames);
  if (bytes != 0) Add(bytes_, bytes);
}

void Metrics::FirstFrameSent(std::chrono::steady_clock::duration latency) {
  const double seconds = std::chrono::duration<double>(latency).count();
  std::size_t bucket = 0;
  while (bucket < kFirstFrameBucketCount && seconds > kFirstFrameBucketsSeconds[bucket]) ++bucket;
  Add(bucket < kFirstFrameBucketCount ? firstFrameBuckets_.at(bucket) : firstFrameBeyond_, 1);
  Add(firstFrameSumNanoseconds_,
      std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count());
}

void Metrics::Refused(Refusal reason) { Add(refusals_.at(static_cast<std::size_t>(reason)), 1); }

void Metrics::LoginFailed() { Add(failedLogins_, 1); }

MetricsSnapshot Metrics::Read() const {
  MetricsSnapshot values;
  values.version = version_;
  values.connectionsOpen = Get(open_);
  values.connectionsTotal = Get(total_);
  values.framesSent = Get(frames_);
  values.bytesSent = Get(bytes_);
  for (std::size_t i = 0; i < kFirstFrameBucketCount; ++i) {
    values.firstFrameBuckets.at(i) = Get(firstFrameBuckets_.at(i));
  }
  values.firstFrameBeyond = Get(firstFrameBeyond_);
  values.firstFrameSumSeconds = static_cast<double>(Get(firstFrameSumNanoseconds_)) / 1e9;
  for (std::size_t i = 0; i < refusals_.size(); ++i) values.refusals.at(i) = Get(refusals_.at(i));
  values.failedLogins = Get(failedLogins_);
  values.peersGivenUp = Get(peersGivenUp_);
  values.checksWaiting = checksWaiting_ ? static_cast<std::int64_t>(checksWaiting_()) : 0;
  return values;
}

}  // namespace zv
