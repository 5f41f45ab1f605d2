/*
 * Counts what happens to connections and RTSP sessions, and copies the counters into a plain
 * snapshot when asked. Connection events add to the process's totals and, where Camera finds one,
 * to the camera's own counters; session events add to counters chosen by transport. The open
 * counts go up at a start and down at an end, so each start needs exactly one end with the same
 * camera or transport. Read takes no lock of its own, so a snapshot may mix values from slightly
 * different moments.
 */
#include "observe/Metrics.h"

namespace zv {

// The camera list gets its final size here, as its elements hold atomics and can be neither copied
// nor moved. With a count of 1 or less it stays empty, and Camera then returns null for any
// number.
Metrics::Metrics(std::string version, std::function<std::size_t()> checksWaiting, int cameraCount,
                 FaultCounts faultCounts, RtspCounts rtspCounts)
    : version_(std::move(version)),
      checksWaiting_(std::move(checksWaiting)),
      faultCounts_(faultCounts),
      rtspCounts_(rtspCounts),
      cameras_(cameraCount > 1 ? static_cast<std::size_t>(cameraCount) : 0) {}

Metrics::CameraCounters* Metrics::Camera(std::optional<int> camera) {
  // With three cameras, 1 to 3 give indexes 0 to 2, while 0, -1 and 4 give null. Without the test
  // for less than 1, the subtraction below would wrap around for 0.
  if (!camera || *camera < 1 || static_cast<std::size_t>(*camera) > cameras_.size()) {
    return nullptr;
  }
  return &cameras_[static_cast<std::size_t>(*camera) - 1];
}

void Metrics::Listening(int camera, std::uint16_t port) {
  // The port also serves as the sign that the camera is listening: Read skips a camera whose port
  // is still 0.
  if (CameraCounters* own = Camera(camera)) own->port.store(port, std::memory_order_relaxed);
}

void Metrics::ConnectionStarted(std::optional<int> camera) {
  Add(open_, 1);
  Add(total_, 1);
  if (CameraCounters* own = Camera(camera)) {
    Add(own->open, 1);
    Add(own->total, 1);
  }
}

void Metrics::ConnectionEnded(ConnectionEnd end, std::optional<int> camera,
                              std::string_view faults) {
  Add(open_, -1);
  Ended(end, faults);
  if (CameraCounters* own = Camera(camera)) Add(own->open, -1);
}

void Metrics::Ended(ConnectionEnd end, std::string_view faults) {
  // Told once per connection, at its end: a few names to split, not a cost per frame.
  while (!faults.empty()) {
    const std::size_t comma = faults.find(',');
    // A name that matches no fault is passed over without being counted.
    if (const std::optional<FaultKind> kind = FaultKindNamed(faults.substr(0, comma))) {
      Add(faultConnections_.at(static_cast<std::size_t>(*kind)), 1);
    }
    // For "drop,corrupt" the first round takes "drop" and leaves "corrupt"; the second finds no
    // comma, takes the rest and leaves an empty view, which ends the loop.
    faults = comma == std::string_view::npos ? std::string_view() : faults.substr(comma + 1);
  }
  if (end == ConnectionEnd::Vanished) Add(peersGivenUp_, 1);
}

void Metrics::SessionStarted(Transport transport) {
  SessionCounters& counters = sessions_.at(RtspTransportIndex(transport));
  Add(counters.open, 1);
  Add(counters.total, 1);
}

void Metrics::SessionSent(Transport transport, std::int64_t frames, std::int64_t bytes) {
  SessionCounters& counters = sessions_.at(RtspTransportIndex(transport));
  // Adding 0 would change nothing, so the write to the shared atomic is spared.
  if (frames != 0) Add(counters.frames, frames);
  if (bytes != 0) Add(counters.bytes, bytes);
}

void Metrics::SessionEnded(Transport transport, ConnectionEnd end, std::string_view faults) {
  Add(sessions_.at(RtspTransportIndex(transport)).open, -1);
  Ended(end, faults);
}

void Metrics::Sent(std::int64_t frames, std::int64_t bytes, std::optional<int> camera) {
  if (frames != 0) Add(frames_, frames);
  if (bytes != 0) Add(bytes_, bytes);
  if (CameraCounters* own = Camera(camera)) {
    if (frames != 0) Add(own->frames, frames);
    if (bytes != 0) Add(own->bytes, bytes);
  }
}

void Metrics::FirstFrameSent(std::chrono::steady_clock::duration latency) {
  const double seconds = std::chrono::duration<double>(latency).count();
  // Finds the first bucket whose bound is not below the latency, so a latency equal to a bound
  // counts in that bucket. Each latency is counted in one place only; the buckets are not
  // cumulative.
  std::size_t bucket = 0;
  while (bucket < kFirstFrameBucketCount && seconds > kFirstFrameBucketsSeconds[bucket]) ++bucket;
  Add(bucket < kFirstFrameBucketCount ? firstFrameBuckets_.at(bucket) : firstFrameBeyond_, 1);
  // The sum is kept in whole nanoseconds so that it can be an integer counter; Read turns it back
  // into seconds.
  Add(firstFrameSumNanoseconds_,
      std::chrono::duration_cast<std::chrono::nanoseconds>(latency).count());
}

void Metrics::Refused(Refusal reason, std::optional<int> camera) {
  // The enum's value is the index, so the reasons must stay numbered from 0; at() throws for one
  // beyond the array.
  const auto index = static_cast<std::size_t>(reason);
  Add(refusals_.at(index), 1);
  if (CameraCounters* own = Camera(camera)) Add(own->refusals.at(index), 1);
}

void Metrics::LoginFailed(std::optional<int> camera) {
  Add(failedLogins_, 1);
  if (CameraCounters* own = Camera(camera)) Add(own->failedLogins, 1);
}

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
  // An empty function cannot be called, so without one the value is 0.
  values.checksWaiting = checksWaiting_ ? static_cast<std::int64_t>(checksWaiting_()) : 0;
  if (faultCounts_ == FaultCounts::On) {
    // The counts exist in the snapshot only when switched on, so a reader can tell "not counted"
    // from zero. The RTSP counts below work the same way.
    values.faultConnections.emplace();
    for (std::size_t i = 0; i < kFaultKindCount; ++i) {
      values.faultConnections->at(i) = Get(faultConnections_.at(i));
    }
  }
  if (rtspCounts_ == RtspCounts::On) {
    values.rtspSessions.emplace();
    for (std::size_t i = 0; i < kRtspTransportCount; ++i) {
      const SessionCounters& counters = sessions_.at(i);
      values.rtspSessions->at(i) = {Get(counters.open), Get(counters.total), Get(counters.frames),
                                    Get(counters.bytes)};
    }
  }
  values.cameras.reserve(cameras_.size());
  for (std::size_t i = 0; i < cameras_.size(); ++i) {
    const CameraCounters& own = cameras_[i];
    // A camera not yet listening has no port to be named by, and has served nothing.
    const std::uint16_t port = own.port.load(std::memory_order_relaxed);
    if (port == 0) continue;
    CameraSnapshot camera;
    // Taken from the index and not from the place in the snapshot, since cameras may be skipped:
    // if only camera 2 listens, the single entry has number 2.
    camera.number = static_cast<int>(i) + 1;
    camera.port = port;
    camera.connectionsOpen = Get(own.open);
    camera.connectionsTotal = Get(own.total);
    camera.framesSent = Get(own.frames);
    camera.bytesSent = Get(own.bytes);
    for (std::size_t r = 0; r < own.refusals.size(); ++r) {
      camera.refusals.at(r) = Get(own.refusals.at(r));
    }
    camera.failedLogins = Get(own.failedLogins);
    values.cameras.push_back(camera);
  }
  return values;
}

}  // namespace zv
