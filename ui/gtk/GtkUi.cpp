#include "ui/gtk/GtkUi.h"

#include <gtk/gtk.h>

namespace zv {

int GtkUi::RunQueuedCalls(void* self) {
  static_cast<GtkUi*>(self)->calls_.RunQueued();
  return G_SOURCE_REMOVE;
}

void GtkUi::Synchronize(const std::function<void()>& call) {
  if (g_main_context_is_owner(g_main_context_default())) {
    call();
    return;
  }
  // Always queued, never run here: g_main_context_invoke would run the call on this thread
  // whenever the main loop is not running at that moment, as before gtk_main starts.
  calls_.RunThere(call,
                  [this] { g_idle_add_full(G_PRIORITY_DEFAULT, RunQueuedCalls, this, nullptr); });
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
