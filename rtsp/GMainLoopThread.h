// A GLib main loop on a thread of its own, with its own context: the RTSP servers' sockets,
// clients and timers run there. The window's toolkit runs its own loop on the UI thread, and the
// two are kept apart so that neither waits on the other. Started by the constructor, stopped and
// joined by the destructor.
#pragma once

#include <functional>
#include <thread>

#include <glib.h>

#include "rtsp/GLibHandles.h"

namespace zv {

class GMainLoopThread {
 public:
  GMainLoopThread();
  ~GMainLoopThread();
  GMainLoopThread(const GMainLoopThread&) = delete;
  GMainLoopThread& operator=(const GMainLoopThread&) = delete;

  // The loop's context, to attach sources to.
  [[nodiscard]] GMainContext* Context() const { return context_.Get(); }

  // Runs `call` on the loop's thread and returns once it has run, so that objects whose
  // callbacks run there can be set up and taken down without racing them. Called from any other
  // thread.
  void Invoke(const std::function<void()>& call);

 private:
  GMainContextHandle context_;
  GMainLoopHandle loop_;
  std::thread thread_;
};

}  // namespace zv
