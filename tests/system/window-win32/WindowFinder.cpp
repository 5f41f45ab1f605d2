/*
 * Finds windows with the system's enumeration calls and reads their class, text and place on the
 * screen. The callbacks reach the caller's result through the LPARAM context, a pointer to a local
 * that stays alive because the enumeration returns only when it has finished. WaitForTopWindow
 * polls TopWindowsOf, which builds a new list each time.
 */
#include "tests/system/window-win32/WindowFinder.h"

#include "tests/system/window-win32/Polling.h"

namespace zv::test {
namespace {

struct Search {
  DWORD processId;
  const std::wstring* className;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner == search.processId && ClassOf(window) == *search.className) {
    search.found.push_back(window);
  }
  // TRUE goes on with the enumeration; FALSE would stop it here and hide a second match.
  return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM context) {
  auto& children = *reinterpret_cast<std::vector<HWND>*>(context);
  children.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsOf(DWORD processId, const std::wstring& className) {
  Search search{processId, &className, {}};
  ::EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::optional<HWND> WaitForTopWindow(DWORD processId, const std::wstring& className,
                                     const std::function<bool()>& stillRunning) {
  std::vector<HWND> windows;
  WaitUntil(
      [&] {
        windows = TopWindowsOf(processId, className);
        // The end of the program also stops the wait, which would otherwise use up the whole
        // time-out.
        return !windows.empty() || !stillRunning();
      },
      kStartTimeout);
  if (windows.size() != 1) return std::nullopt;
  return windows.front();
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  // EnumChildWindows goes down to grandchildren as well; only the direct ones are kept.
  std::erase_if(children, [parent](HWND child) { return ::GetParent(child) != parent; });
  return children;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  const int length = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return std::wstring(name, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::wstring TextOf(HWND window) {
  // WM_GETTEXT, sent with a time-out: GetWindowTextW does not send it to another process's
  // windows, and gives only the text the system keeps for them.
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    return {};
  }
  // The length leaves out the terminating null, but WM_GETTEXT counts it in the buffer's size: for
  // "OK" the length is 2, so 3 are allocated, 2 are copied and the resize drops the null.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied)) {
    return {};
  }
  text.resize(copied);
  return text;
}

RECT ScreenRectOf(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return rect;
}

RECT ClientScreenRectOf(HWND window) {
  // The client rectangle starts at (0, 0); mapped as two points, one of 800 by 600 at (100, 50)
  // becomes (100, 50, 900, 650).
  RECT rect{};
  ::GetClientRect(window, &rect);
  ::MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

POINT CentreOf(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

}  // namespace zv::test
