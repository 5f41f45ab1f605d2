// What one RTSP session tells the camera's events, as an HTTP worker tells of its connection:
// its start once its SETUP has chosen a transport, its frames and bytes about once a second,
// and its end with a summary (peer, transport, frames, bytes, duration, how it ended, its
// faults). A media made for a DESCRIBE alone is never started and tells nothing. Its feed owns
// it and ends it with itself, which is when the session's media is taken down.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/Socket.h"
#include "server/ServerEvents.h"

namespace zv {

class RtspSessionReport {
 public:
  // `peer` is the session's RTSP client; `faults` the faults it was given ("stall,corrupt").
  RtspSessionReport(std::shared_ptr<ServerEvents> events, const Endpoint& peer, std::string faults);
  // Tells the end, if the session was started.
  ~RtspSessionReport();
  RtspSessionReport(const RtspSessionReport&) = delete;
  RtspSessionReport& operator=(const RtspSessionReport&) = delete;

  // The session's SETUP chose `transport` (RtspUdp or RtspTcp): it starts, if it had not. From
  // the client's thread.
  void Start(Transport transport);
  // The session was freed by its time-out: its viewer has vanished. From the server's loop.
  void MarkVanished();
  // A frame of `bytes` went to the session's payloader. From its streaming thread.
  void FrameSent(std::int64_t bytes);

 private:
  const std::shared_ptr<ServerEvents> events_;
  const Endpoint peer_;
  const std::string faults_;
  std::atomic<bool> vanished_{false};
  // Set once by Start; read by the streaming thread and the destructor.
  std::mutex startMutex_;
  bool started_ = false;
  Transport transport_ = Transport::RtspUdp;
  std::chrono::steady_clock::time_point startedAt_{};
  // The streaming thread's alone, then the destructor's. Frames the media made before the start
  // (while it was being prepared) are counted, and told with the first count after it.
  std::chrono::steady_clock::time_point toldAt_{};
  std::int64_t frames_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t untoldFrames_ = 0;
  std::int64_t untoldBytes_ = 0;
};

}  // namespace zv
