#include "tests/windows/MouseInput.h"

#include "tests/windows/Polling.h"

namespace zv::test {
namespace {

bool SendButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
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
  // Under Wine the pointer is the X server's: the move warps it, and the process that owns the
  // window under it hears of the motion from the X server later, and reports that position to
  // the system again. A late report of an earlier move would put the pointer back there for a
  // moment, and a press sent then would land there. So the test waits until the position is
  // the new one, makes the window's thread handle what it has been sent, which it does after
  // the X server's news, and checks that the position is still the new one.
  return WaitUntil(
      [&] {
        if (!IsAt(screen)) return false;
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        return IsAt(screen);
      },
      kEventTimeout);
}

POINT PointerPosition() {
  POINT at{-1, -1};
  ::GetCursorPos(&at);
  return at;
}

bool PressButton() { return SendButton(MOUSEEVENTF_LEFTDOWN); }
bool ReleaseButton() { return SendButton(MOUSEEVENTF_LEFTUP); }

}  // namespace zv::test
