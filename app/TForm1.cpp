#include "app/TForm1.h"

#include <array>
#include <string>

#include "app/StreamAddress.h"
#include "common/Constants.h"
#include "platform/Error.h"
#include "platform/ShellOpen.h"
#include "testcard/CardIcon.h"

namespace zv {
namespace {

constexpr int kFormLeftPx = 514;
constexpr int kFormTopPx = 248;
constexpr int kClientWidthPx = 355;
constexpr int kClientHeightPx = 104;
constexpr int kLabelLeftPx = 16;
constexpr int kLabel1TopPx = 16;
constexpr int kLabel2TopPx = 40;
constexpr int kLabel3TopPx = 72;

// The sizes the window offers its icon in; the desktop picks the one it shows.
constexpr std::array<int, 5> kWindowIconSizesPx = {16, 32, 48, 64, 128};

// The caption and the first label end with the port.
constexpr const char* kCaptionPrefix = "Zembroview ";
constexpr const char* kLabel1Prefix = "Zembroview IP sur le port ";
constexpr const char* kLabel3Caption = "Conçu et réalisé par l'équipe de Zembroview";

// The window's font, and the link's colour and underline.
constexpr const char* kStyleSheet =
    "window, window * { font-family: Arial; font-size: 15px; font-weight: normal; }\n"
    ".link { color: #0000ff; text-decoration-line: underline; }\n";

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

}  // namespace

TForm1::TForm1(UiThread& ui, const IpAddress& address, std::uint16_t port,
               const StreamOptions& options)
    : ui_(ui), address_(address), port_(port), options_(options) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_move(GTK_WINDOW(window_), kFormLeftPx, kFormTopPx);
  SetCardIcon(GTK_WINDOW(window_));
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealizeWindow), nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kStyleSheet, -1, nullptr);

  GtkWidget* client = gtk_fixed_new();
  gtk_widget_set_size_request(client, kClientWidthPx, kClientHeightPx);
  gtk_container_add(GTK_CONTAINER(window_), client);

  Label1 = gtk_label_new(nullptr);
  Label2 = gtk_label_new(nullptr);
  Label3 = gtk_label_new(kLabel3Caption);
  ShowListening(port_);
  for (GtkWidget* label : {Label1, Label2, Label3}) ApplyStyle(label, style);
  gtk_style_context_add_class(gtk_widget_get_style_context(Label2), "link");

  // A label has no window of its own to take clicks or show a cursor; the event box gives it
  // one of exactly its size.
  GtkWidget* link = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(link), Label2);
  gtk_widget_add_events(link, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(link, "button-press-event", G_CALLBACK(OnLabel2Press), this);
  g_signal_connect(link, "button-release-event", G_CALLBACK(OnLabel2Release), this);
  g_signal_connect(link, "realize", G_CALLBACK(OnRealizeLink), nullptr);

  gtk_fixed_put(GTK_FIXED(client), Label1, kLabelLeftPx, kLabel1TopPx);
  gtk_fixed_put(GTK_FIXED(client), link, kLabelLeftPx, kLabel2TopPx);
  gtk_fixed_put(GTK_FIXED(client), Label3, kLabelLeftPx, kLabel3TopPx);
  g_object_unref(style);

  FormCreate();
}

void TForm1::Show() { gtk_widget_show_all(window_); }

void TForm1::ShowListening(std::uint16_t port) {
  const std::string number = std::to_string(port);
  url_ = StreamUrl(address_, port);
  gtk_window_set_title(GTK_WINDOW(window_), (kCaptionPrefix + number).c_str());
  gtk_label_set_text(GTK_LABEL(Label1), (kLabel1Prefix + number).c_str());
  gtk_label_set_text(GTK_LABEL(Label2), url_.c_str());
}

void TForm1::FormCreate() {
  // POSIX sockets need no network start-up; the listener starts at once, so the stream is
  // served before the window is first shown.
  FServer = std::make_unique<THTTPServer>(ui_, address_, port_, options_);
  FServer->Start();
}

void TForm1::Label2Click() { OpenInBrowser(url_); }

// A click is a press and a release of the first button, both over the label: a press dragged
// away and released elsewhere opens nothing, as with any button. While the button is held, the
// label receives the release wherever it happens, in its own coordinates.
gboolean TForm1::OnLabel2Press(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    static_cast<TForm1*>(self)->label2Pressed_ = true;
  }
  return TRUE;
}

gboolean TForm1::OnLabel2Release(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto& form = *static_cast<TForm1*>(self);
  if (event->button != GDK_BUTTON_PRIMARY || !form.label2Pressed_) return TRUE;
  form.label2Pressed_ = false;
  if (IsOver(widget, event->x, event->y)) form.Label2Click();
  return TRUE;
}

}  // namespace zv
