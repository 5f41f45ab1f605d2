#include "ui/ShellOpen.h"

#include <glib.h>
#include <pthread.h>
#include <signal.h>

#include <string>

namespace zv {
namespace {

// Runs in the child between fork and exec. The program may block signals it takes on a thread of
// its own (SIGHUP, to read its password file again), and a blocked mask is inherited across exec:
// the browser must start with none blocked, as it would from a shell.
void UnblockSignals(gpointer /*unused*/) {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

void OpenInBrowser(std::string_view address) {
  std::string opener = "xdg-open";
  std::string argument(address);
  char* argv[] = {opener.data(), argument.data(), nullptr};
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib reaps the opener when it ends.
  g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, UnblockSignals, nullptr, nullptr,
                nullptr);
}

}  // namespace zv
