// The UI thread of a desktop session: the GTK main loop, and message boxes shown by it.
#pragma once

#include <functional>
#include <string>

#include "ui/CallQueue.h"
#include "ui/DesktopUi.h"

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
  // Runs on the main loop: runs the queued calls.
  static int RunQueuedCalls(void* self);

  std::string title_;
  CallQueue calls_;
};

}  // namespace zv
