#include "platform/GtkUi.h"

#include <gtk/gtk.h>

namespace zv {

int GtkUi::RunQueuedCalls(void* self) {
  auto& ui = *static_cast<GtkUi*>(self);
  for (;;) {
    PendingCall* pending = nullptr;
    {
      const std::lock_guard lock(ui.mutex_);
      if (ui.queue_.empty()) break;
      pending = ui.queue_.front();
      ui.queue_.pop_front();
    }
    try {
      (*pending->call)();
    } catch (...) {
      // The caller learns nothing more from a failure than from a return: both end its wait.
    }
    // Marked and notified under the lock: once the waiter sees `done`, it may return and
    // destroy `pending`, so nothing here may touch it after the lock is released.
    const std::lock_guard lock(ui.mutex_);
    pending->done = true;
    ui.finished_.notify_all();
  }
  return G_SOURCE_REMOVE;
}

void GtkUi::Synchronize(const std::function<void()>& call) {
  if (g_main_context_is_owner(g_main_context_default())) {
    call();
    return;
  }
  PendingCall pending;
  pending.call = &call;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&pending);
  }
  // Always queued, never run here: g_main_context_invoke would run the call on this thread
  // whenever the main loop is not running at that moment, as before gtk_main starts.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunQueuedCalls, this, nullptr);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return pending.done; });
}

void GtkUi::ShowMessage(const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title_.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void GtkUi::RunMessageLoop() { gtk_main(); }

}  // namespace zv
