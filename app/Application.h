#pragma once

namespace zv {

// The program: reads its command line (app/CommandLine.h), then, on a desktop, shows the main
// window and runs its message loop; without a display, or with --headless, serves the stream
// alone, with reports on standard error. Serves until the window is closed or the process is
// ended; returns only when it could not start serving without a window, or when its command
// line asked for help, for the version, or could not be used.
int RunApplication(int argc, char** argv);

}  // namespace zv
