#include "ui/ShellOpen.h"

// The system's headers after windows.h, which they need.
#include "core/win32/Windows.h"

#include <shellapi.h>

#include "core/Utf16.h"

namespace zv {

void OpenInBrowser(std::string_view address) {
  // The browser the system associates with http addresses; the result is not looked at.
  ::ShellExecuteW(nullptr, L"open", ToUtf16(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zv
