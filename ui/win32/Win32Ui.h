// The UI thread of a Windows desktop session: its message loop, and message boxes shown by it.
#pragma once

#include <functional>
#include <string>

#include "core/win32/Windows.h"
#include "ui/CallQueue.h"
#include "ui/DesktopUi.h"

namespace zv {

class Win32Ui final : public DesktopUi {
 public:
  // `title` is the caption of the message boxes. Construct on the thread that runs the message
  // loop: calls are handed to it through a message-only window of that thread.
  explicit Win32Ui(std::string title);
  ~Win32Ui() override;
  Win32Ui(const Win32Ui&) = delete;
  Win32Ui& operator=(const Win32Ui&) = delete;

  // Posts a message for the UI thread and waits until the call has run; runs it at once when
  // called on the UI thread itself. Calls posted before the loop starts run once it does, and
  // they run inside a message box's own loop too.
  void Synchronize(const std::function<void()>& call) override;

  // MessageBoxW without icon, with the text and one "OK" button, modal to the program's windows.
  // Other posted calls, and so other boxes, go on being served while it is open.
  void ShowMessage(const std::string& text) override;

  // GetMessageW and DispatchMessageW until the main window posts WM_QUIT as it is destroyed.
  void RunMessageLoop() override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::string title_;
  DWORD threadId_;
  HWND messageWindow_ = nullptr;
  CallQueue calls_;
};

}  // namespace zv
