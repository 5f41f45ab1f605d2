#include "app/FormWindow.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "core/Error.h"
#include "testcard/CardIcon.h"

namespace zv {

struct FormWindow::Widgets {
  std::function<void()> onLabel2Click;
  GtkWidget* window = nullptr;
  GtkWidget* Label1 = nullptr;
  GtkWidget* Label2 = nullptr;
  GtkWidget* Label3 = nullptr;
  GtkWidget* client = nullptr;
  // The RTSP address, made when there is one.
  GtkWidget* rtspRow = nullptr;
  GtkCssProvider* style = nullptr;
  // Whether the first button went down over Label2 and has not come up since.
  bool label2Pressed = false;
};

namespace {

// The sizes the window offers its icon in; the desktop picks the one it shows.
constexpr std::array<int, 5> kWindowIconSizesPx = {16, 32, 48, 64, 128};

// The window's font, and the link's colour and underline.
std::string StyleSheet() {
  return std::string("window, window * { font-family: ") + kFormFontFamily +
         "; font-size: " + std::to_string(kFormFontHeightPx) +
         "px; font-weight: normal; }\n"
         ".link { color: #0000ff; text-decoration-line: underline; }\n";
}

void ApplyStyle(GtkWidget* widget, GtkCssProvider* style) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A dialog frame: the window can be moved and closed, not minimised, maximised or resized.
void OnRealizeWindow(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
  gdk_window_set_decorations(
      window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

// The test card's icon, drawn here rather than read from the installed files, so that the
// window shows it also when run from the build folder.
void SetCardIcon(GtkWindow* window) {
  GList* pixbufs = nullptr;
  try {
    const CardIcon icon;
    for (const int sizePx : kWindowIconSizesPx) {
      const CairoSurface picture = icon.Draw(sizePx);
      GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(picture.Get(), 0, 0, sizePx, sizePx);
      if (pixbuf != nullptr) pixbufs = g_list_append(pixbufs, pixbuf);
    }
  } catch (const Exception&) {
    // A window without its icon still does all it is for; the sizes drawn so far are shown.
  }
  gtk_window_set_icon_list(window, pixbufs);
  g_list_free_full(pixbufs, g_object_unref);
}

// Whether (x, y), relative to the widget's own window, lies on the widget.
bool IsOver(GtkWidget* widget, double x, double y) {
  return x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(widget) &&
         y < gtk_widget_get_allocated_height(widget);
}

void OnRealizeLink(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkCursor* hand = gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer");
  gdk_window_set_cursor(window, hand);
  if (hand != nullptr) g_object_unref(hand);
}

// A click is a press and a release of the first button, both over the label: a press dragged
// away and released elsewhere opens nothing, as with any button. While the button is held, the
// label receives the release wherever it happens, in its own coordinates.
gboolean OnLabel2Press(GtkWidget*, GdkEventButton* event, gpointer widgets) {
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    static_cast<FormWindow::Widgets*>(widgets)->label2Pressed = true;
  }
  return TRUE;
}

gboolean OnLabel2Release(GtkWidget* widget, GdkEventButton* event, gpointer widgets) {
  auto& form = *static_cast<FormWindow::Widgets*>(widgets);
  if (event->button != GDK_BUTTON_PRIMARY || !form.label2Pressed) return TRUE;
  form.label2Pressed = false;
  if (IsOver(widget, event->x, event->y)) form.onLabel2Click();
  return TRUE;
}

}  // namespace

FormWindow::FormWindow(std::function<void()> onLabel2Click)
    : widgets_(std::make_unique<Widgets>()) {
  Widgets& w = *widgets_;
  w.onLabel2Click = std::move(onLabel2Click);
  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(w.window), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(w.window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_move(GTK_WINDOW(w.window), kFormLeftPx, kFormTopPx);
  SetCardIcon(GTK_WINDOW(w.window));
  g_signal_connect(w.window, "realize", G_CALLBACK(OnRealizeWindow), nullptr);
  g_signal_connect(w.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, StyleSheet().c_str(), -1, nullptr);

  GtkWidget* client = gtk_fixed_new();
  w.client = client;
  gtk_widget_set_size_request(client, kClientWidthPx, kClientHeightPx);
  gtk_container_add(GTK_CONTAINER(w.window), client);

  w.Label1 = gtk_label_new(nullptr);
  w.Label2 = gtk_label_new(nullptr);
  w.Label3 = gtk_label_new(kLabel3Caption);
  for (GtkWidget* label : {w.Label1, w.Label2, w.Label3}) ApplyStyle(label, style);
  gtk_style_context_add_class(gtk_widget_get_style_context(w.Label2), "link");

  // A label has no window of its own to take clicks or show a cursor; the event box gives it
  // one of exactly its size.
  GtkWidget* link = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(link), w.Label2);
  gtk_widget_add_events(link, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(link, "button-press-event", G_CALLBACK(OnLabel2Press), &w);
  g_signal_connect(link, "button-release-event", G_CALLBACK(OnLabel2Release), &w);
  g_signal_connect(link, "realize", G_CALLBACK(OnRealizeLink), nullptr);

  gtk_fixed_put(GTK_FIXED(client), w.Label1, kLabelLeftPx, kLabel1TopPx);
  gtk_fixed_put(GTK_FIXED(client), link, kLabelLeftPx, kLabel2TopPx);
  gtk_fixed_put(GTK_FIXED(client), w.Label3, kLabelLeftPx, kLabel3TopPx);
  // Kept for the RTSP row; the window lives as long as the process.
  w.style = style;
}

// The window lives as long as the process: closing it ends the process before this could run.
FormWindow::~FormWindow() = default;

void FormWindow::ShowRtspRow(const std::string& text) {
  Widgets& w = *widgets_;
  if (w.rtspRow == nullptr) {
    w.rtspRow = gtk_label_new(nullptr);
    ApplyStyle(w.rtspRow, w.style);
    // A URL to paste into a player: the browser the link opens cannot play it.
    gtk_label_set_selectable(GTK_LABEL(w.rtspRow), TRUE);
    gtk_fixed_put(GTK_FIXED(w.client), w.rtspRow, kLabelLeftPx, kLabel3TopPx);
    gtk_fixed_move(GTK_FIXED(w.client), w.Label3, kLabelLeftPx, kLabel3TopPx + kRtspRowPx);
    gtk_widget_set_size_request(w.client, kClientWidthPx, kClientHeightPx + kRtspRowPx);
    gtk_widget_show(w.rtspRow);
  }
  gtk_label_set_text(GTK_LABEL(w.rtspRow), text.c_str());
}

void FormWindow::Show() { gtk_widget_show_all(widgets_->window); }

void FormWindow::SetTexts(const FormTexts& texts) {
  gtk_window_set_title(GTK_WINDOW(widgets_->window), texts.caption.c_str());
  gtk_label_set_text(GTK_LABEL(widgets_->Label1), texts.label1.c_str());
  gtk_label_set_text(GTK_LABEL(widgets_->Label2), texts.label2.c_str());
}

}  // namespace zv
