// Finding another process's windows through the Win32 API, and reading what they show.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/win32/Windows.h"

namespace zv::test {

// The top-level windows of process `processId` whose class is `className`, shown or not.
std::vector<HWND> TopWindowsOf(DWORD processId, const std::wstring& className);
// The only such window once one exists; nothing if none came within the start time-out, if
// there were several, or if `stillRunning` turned false first.
std::optional<HWND> WaitForTopWindow(DWORD processId, const std::wstring& className,
                                     const std::function<bool()>& stillRunning);

// The direct children of `parent`, in their order of creation.
std::vector<HWND> ChildrenOf(HWND parent);

std::wstring ClassOf(HWND window);
// The window's text (a caption, a label's text), read with WM_GETTEXT.
std::wstring TextOf(HWND window);

// `window`'s outer rectangle, and its client rectangle's corners, on the screen.
RECT ScreenRectOf(HWND window);
RECT ClientScreenRectOf(HWND window);
// The middle of a rectangle.
POINT CentreOf(const RECT& rect);

}  // namespace zv::test
