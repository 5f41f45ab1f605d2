#pragma once

#include <string_view>

namespace zv {

// Hands `address` to the desktop's opener (xdg-open), which shows it in the default browser.
// The opener is started directly, without a shell, and not waited for; a failure to start it
// is not reported.
void OpenInBrowser(std::string_view address);

}  // namespace zv
