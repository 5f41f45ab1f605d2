#include "tests/system/window-win32/MouseInput.h"

#include "tests/system/window-win32/Polling.h"

namespace zv::test {
namespace {

// The absolute coordinate of pixel `pixel` on an axis of `extent` pixels: 0 to 65535 across
// the primary screen, which the system maps back by pixel = coordinate * extent / 65536,
// rounded down; the smallest coordinate that gives `pixel`.
LONG Absolute(LONG pixel, int extent) {
  return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + extent - 1) / extent);
}

bool SendButton(DWORD button, POINT screen) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = Absolute(screen.x, ::GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = Absolute(screen.y, ::GetSystemMetrics(SM_CYSCREEN));
  input.mi.dwFlags = button | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return ::SendInput(1, &input, sizeof input) == 1;
}

bool IsAt(POINT screen) {
  const POINT at = PointerPosition();
  return at.x == screen.x && at.y == screen.y;
}

}  // namespace

bool MovePointer(POINT screen) { return ::SetCursorPos(screen.x, screen.y) != 0; }

bool MovePointerOver(HWND window, POINT screen) {
  if (!MovePointer(screen)) return false;
  // The window's thread reads the X server's news each time it goes back to wait for messages:
  // after the second of two messages sent to it, it has read what had come before the first.
  // The position must then still be the new one.
  return WaitUntil(
      [&] {
        if (!IsAt(screen)) return false;
        for (int i = 0; i < 2; ++i) {
          DWORD_PTR ignored = 0;
          ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        }
        return IsAt(screen);
      },
      kEventTimeout);
}

POINT PointerPosition() {
  POINT at{-1, -1};
  ::GetCursorPos(&at);
  return at;
}

bool PressButton(POINT screen) { return SendButton(MOUSEEVENTF_LEFTDOWN, screen); }
bool ReleaseButton(POINT screen) { return SendButton(MOUSEEVENTF_LEFTUP, screen); }

}  // namespace zv::test
