#include "ui/TerminationSignals.h"

#include <cstdlib>

#include "core/win32/Windows.h"

namespace zv {
namespace {

// Runs on a thread the system starts for the event. Returning would let the system end the
// process with an exit code of its own; ending it here gives the status every normal end has.
BOOL WINAPI EndNow(DWORD /*event*/) { std::_Exit(EXIT_SUCCESS); }

}  // namespace

void EndOnTerminationSignals() { ::SetConsoleCtrlHandler(EndNow, TRUE); }

std::string_view TerminationRequestsText() { return "Ctrl+C or Ctrl+Break"; }

}  // namespace zv
