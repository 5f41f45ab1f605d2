// A GLib main loop on a thread of its own, with its own context: the RTSP servers' sockets,
// clients and timers run there. The window's toolkit runs its own loop on the UI thread, and the
// two are kept apart so that neither waits on the other. Started by the constructor, stopped and
// joined by the destructor.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <glib.h>

#include "core/Latch.h"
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
  struct InvokedCall {
    const std::function<void()>* call;
    Latch done{1};
  };

  // On the loop's thread: runs the calls handed over so far, in order.
  static gboolean RunInvokedCalls(gpointer self);

  // The calls wait here under a lock of our own, not only in GLib's sources: GLib's locks are
  // invisible to ThreadSanitizer, which would otherwise see the hand-off as a race.
  std::mutex mutex_;
  std::deque<InvokedCall*> invoked_;
  GMainContextHandle context_;
  GMainLoopHandle loop_;
  std::thread thread_;
};

}  // namespace zv
