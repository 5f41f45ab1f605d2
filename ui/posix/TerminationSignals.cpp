#include "ui/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace zv {
namespace {

// Only async-signal-safe calls here: _exit is one.
void EndNow(int /*signal*/) { ::_exit(EXIT_SUCCESS); }

}  // namespace

void EndOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = EndNow;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

std::string_view TerminationRequestsText() { return "SIGINT or SIGTERM"; }

}  // namespace zv
