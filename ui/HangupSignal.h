// SIGHUP as the request to read the password file again, as daemons take it, instead of the end
// of the process that it is by default. Linux only: Windows has no such signal, and there the
// watch does nothing.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zv {

class HangupWatch {
 public:
  // Blocks SIGHUP in the calling thread, which every thread started from it afterwards inherits,
  // and waits for it on a thread of its own, which calls `onHangup` for each one (signals that
  // come while a call runs count once). Make it before the program starts any other thread: one
  // started before would still take the signal's default action and end the process.
  explicit HangupWatch(std::function<void()> onHangup);
  // Stops the waiting thread and waits for it.
  ~HangupWatch();
  HangupWatch(const HangupWatch&) = delete;
  HangupWatch& operator=(const HangupWatch&) = delete;

 private:
  const std::function<void()> onHangup_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace zv
