#pragma once

#include <cstdint>

namespace zv {

// The program: on a desktop, the main window and its message loop; without a display, the
// stream alone, with reports on standard error. Serves on `port` until the window is closed or
// the process is ended, and returns only when it could not start serving without a display.
int RunApplication(int argc, char** argv, std::uint16_t port);

}  // namespace zv
