// Real mouse input, as a user gives it: the pointer moved on the screen, and the first button
// pressed and released through SendInput, which the system delivers to the window under the
// pointer (or to the one that has captured the mouse), whichever process owns it.
//
// Under Wine the pointer is the X server's: a move warps it, and the process that owns the
// window under it hears of the motion from the X server a little later and reports that
// position to the system again. A late report of an earlier move puts the pointer back there
// for a moment. So the button goes down and up with the position it is meant for, as one input,
// and a move waits until the window's process has caught up.
#pragma once

#include "core/win32/Windows.h"

namespace zv::test {

// Moves the pointer to `screen`; false if the system refused.
bool MovePointer(POINT screen);
// Moves the pointer to `screen` over a window of another process, and waits until the system
// holds it there for good: true then, false after the time-out.
bool MovePointerOver(HWND window, POINT screen);
// Where the system reports the pointer.
POINT PointerPosition();
// Presses or releases the first button at `screen`; true if the system took the input.
bool PressButton(POINT screen);
bool ReleaseButton(POINT screen);

}  // namespace zv::test
