// The system's headers after windows.h, which they need.
#include "core/win32/Windows.h"

#include <objbase.h>

#include "ui/DesktopUi.h"
#include "ui/win32/Win32Ui.h"

namespace zv {

// Windows always has its desktop; a program started there has a window station to show itself
// on, so opening cannot fail for want of a display.
DesktopOpening OpenDesktopSession(const char* /*programPath*/, const std::string& title) {
  // The shell's handlers for "open" may be COM objects, which ShellExecuteW expects the calling
  // thread, the UI thread, to have initialised COM for. A failure leaves ShellExecuteW to cope.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  return {std::make_unique<Win32Ui>(title), {}};
}

}  // namespace zv
