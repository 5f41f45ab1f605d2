#include "ui/ShellOpen.h"

#include <glib.h>

#include <string>

namespace zv {

void OpenInBrowser(std::string_view address) {
  std::string opener = "xdg-open";
  std::string argument(address);
  char* argv[] = {opener.data(), argument.data(), nullptr};
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib reaps the opener when it ends.
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace zv
