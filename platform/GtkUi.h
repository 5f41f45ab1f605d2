// The UI thread of a desktop session: the GTK main loop, and message boxes shown by it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/DesktopUi.h"

namespace zv {

class GtkUi final : public DesktopUi {
 public:
  // `title` is the caption of the message boxes. Construct on the thread that runs the GTK
  // main loop, after GTK has been initialised.
  explicit GtkUi(std::string title) : title_(std::move(title)) {}

  // Queues `call` for the main loop and waits until it has run; runs it at once when called
  // on the main loop's own thread. Calls queued before the loop starts run once it does.
  void Synchronize(const std::function<void()>& call) override;

  // A modal box centred on the screen, without icon, with the text and one "OK" button. Other
  // queued calls, and so other boxes, go on being served while it is open.
  void ShowMessage(const std::string& text) override;

  // gtk_main: ends when the main window is destroyed.
  void RunMessageLoop() override;

 private:
  struct PendingCall {
    const std::function<void()>* call = nullptr;
    bool done = false;
  };

  // Runs on the main loop: runs the queued calls, each marked done as it returns.
  static int RunQueuedCalls(void* self);

  std::string title_;
  // The queue is handed over under this lock of our own, not as GLib callback data, so that
  // ThreadSanitizer, which cannot see GLib's locks, sees the hand-off.
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<PendingCall*> queue_;
};

}  // namespace zv
