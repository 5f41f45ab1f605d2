#pragma once

#include <string_view>

namespace zv {

// Shows `address` in the default browser: on Linux through the desktop's opener (xdg-open),
// started directly, without a shell, and not waited for; on Windows through ShellExecuteW's
// "open". A failure is not reported.
void OpenInBrowser(std::string_view address);

}  // namespace zv
