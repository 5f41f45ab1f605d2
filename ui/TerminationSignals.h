#pragma once

#include <string_view>

namespace zv {

// Makes the system's requests to stop end the process at once with status 0, as closing the
// window does: SIGINT and SIGTERM on Linux; Ctrl+C, Ctrl+Break and the closing of the console on
// Windows. They are how a terminal, a service manager or a test asks the program to stop, and
// stopping is its normal end. Every line the program prints is flushed when printed, so nothing
// is lost.
void EndOnTerminationSignals();

// Those requests as the help names them: "SIGINT or SIGTERM" on Linux.
std::string_view TerminationRequestsText();

}  // namespace zv
