#include "ui/win32/Win32Ui.h"

#include "core/Error.h"
#include "core/Utf16.h"

namespace zv {
namespace {

constexpr const wchar_t* kMessageWindowClass = L"ZembroviewUiThread";
constexpr UINT kRunQueuedCalls = WM_APP + 1;

}  // namespace

Win32Ui::Win32Ui(std::string title) : title_(std::move(title)), threadId_(::GetCurrentThreadId()) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kMessageWindowClass;
  // A second session in the same process finds the class registered already.
  if (::RegisterClassExW(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw Exception("cannot register the UI thread's window class");
  }
  // A message-only window, not a thread message: a message box's own loop dispatches messages
  // for windows only, and would drop a thread message posted while it is open.
  messageWindow_ = ::CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, windowClass.hInstance, nullptr);
  if (messageWindow_ == nullptr) throw Exception("cannot create the UI thread's window");
  ::SetWindowLongPtrW(messageWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Ui::~Win32Ui() { ::DestroyWindow(messageWindow_); }

LRESULT CALLBACK Win32Ui::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunQueuedCalls) {
    if (auto* ui = reinterpret_cast<Win32Ui*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
      ui->calls_.RunQueued();
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32Ui::Synchronize(const std::function<void()>& call) {
  if (::GetCurrentThreadId() == threadId_) {
    call();
    return;
  }
  // One message per call: a call whose message is handled early finds the queue empty, which
  // is harmless, and none is ever left without a message to run it.
  calls_.RunThere(call, [this] { ::PostMessageW(messageWindow_, kRunQueuedCalls, 0, 0); });
}

void Win32Ui::ShowMessage(const std::string& text) {
  ::MessageBoxW(nullptr, ToUtf16(text).c_str(), ToUtf16(title_).c_str(),
                MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

void Win32Ui::RunMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

}  // namespace zv
