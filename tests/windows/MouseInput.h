// Real mouse input, as a user gives it: the pointer moved on the screen, and the first button
// pressed and released through SendInput, which the system delivers to the window under the
// pointer (or to the one that has captured the mouse), whichever process owns it.
#pragma once

#include "platform/win32/Windows.h"

namespace zv::test {

// Moves the pointer to `screen`; false if the system refused.
bool MovePointer(POINT screen);
// Moves the pointer to `screen` over a window of another process, and waits until the system
// holds it there for good: true then, false after the time-out.
bool MovePointerOver(HWND window, POINT screen);
// Where the system reports the pointer.
POINT PointerPosition();
// True if the system took the input.
bool PressButton();
bool ReleaseButton();

}  // namespace zv::test
