// A GTK module for the program under test, loaded through GTK_MODULES: each time a message box
// is shown, it writes one line "box<TAB>caption<TAB>text<TAB>thread" on standard output, where
// thread is "gtk-thread" if the box was shown by the thread that initialised GTK, as it must
// be, and "other-thread" otherwise. A box's text is drawn, not published to X: this is how a
// test in another process can read it.
#include <gtk/gtk.h>

#include <cstdio>

namespace zv::test {
namespace {

// Set once, by gtk_module_init, before the program starts any thread of its own.
GThread* gGtkThread = nullptr;

gboolean OnMap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_MESSAGE_DIALOG(widget)) {
    gchar* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    const gchar* caption = gtk_window_get_title(GTK_WINDOW(widget));
    const char* thread = g_thread_self() == gGtkThread ? "gtk-thread" : "other-thread";
    std::printf("box\t%s\t%s\t%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "",
                thread);
    std::fflush(stdout);
    g_free(text);
  }
  return TRUE;  // stay installed
}

}  // namespace
}  // namespace zv::test

// GTK calls this once, from gtk_init, on the thread that initialises it.
extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  zv::test::gGtkThread = g_thread_self();
  // The signal must be looked up on a class that exists.
  g_type_class_ref(GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, zv::test::OnMap, nullptr,
                             nullptr);
}
