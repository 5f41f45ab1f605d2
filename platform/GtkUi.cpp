#include "platform/GtkUi.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

namespace zv {
namespace {

// One call handed to the main loop, and the waiter's way of learning that it has run.
struct PendingCall {
  const std::function<void()>* call = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

gboolean RunPendingCall(gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  try {
    (*pending->call)();
  } catch (...) {
    // The caller learns nothing more from a failure than from a return: both end its wait.
  }
  {
    const std::lock_guard lock(pending->mutex);
    pending->done = true;
  }
  pending->finished.notify_one();
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkUi::Synchronize(const std::function<void()>& call) {
  if (g_main_context_is_owner(g_main_context_default())) {
    call();
    return;
  }
  PendingCall pending;
  pending.call = &call;
  g_main_context_invoke(nullptr, RunPendingCall, &pending);
  std::unique_lock lock(pending.mutex);
  pending.finished.wait(lock, [&] { return pending.done; });
}

void GtkUi::ShowMessage(const std::string& text) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), title_.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace zv
