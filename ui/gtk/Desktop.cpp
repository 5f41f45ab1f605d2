#include <gtk/gtk.h>

#include <cstdlib>

#include "ui/DesktopUi.h"
#include "ui/gtk/GtkUi.h"

namespace zv {
namespace {

// The display variables that are set, as "DISPLAY=:0"; empty if none is.
std::string DisplayVariables() {
  std::string set;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) {
      set += (set.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
  }
  return set;
}

}  // namespace

DesktopOpening OpenDesktopSession(const char* programPath, const std::string& title) {
  const std::string display = DisplayVariables();
  if (display.empty()) return {};
  // GTK sees only the program's name: every option on the command line is the program's own.
  int gtkArgc = 1;
  char* gtkArgvStore[] = {const_cast<char*>(programPath), nullptr};
  char** gtkArgv = gtkArgvStore;
  if (!gtk_init_check(&gtkArgc, &gtkArgv)) {
    return {nullptr, "cannot open the display (" + display + ")"};
  }
  g_set_application_name(title.c_str());
  return {std::make_unique<GtkUi>(title), {}};
}

}  // namespace zv
