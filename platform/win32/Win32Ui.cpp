#include "platform/Win32Ui.h"

#include "platform/Error.h"
#include "platform/Utf16.h"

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
      ui->RunQueuedCalls();
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32Ui::RunQueuedCalls() {
  for (;;) {
    PendingCall* pending = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (queue_.empty()) break;
      pending = queue_.front();
      queue_.pop_front();
    }
    try {
      (*pending->call)();
    } catch (...) {
      // The caller learns nothing more from a failure than from a return: both end its wait.
    }
    // Marked and notified under the lock: once the waiter sees `done`, it may return and
    // destroy `pending`, so nothing here may touch it after the lock is released.
    const std::lock_guard lock(mutex_);
    pending->done = true;
    finished_.notify_all();
  }
}

void Win32Ui::Synchronize(const std::function<void()>& call) {
  if (::GetCurrentThreadId() == threadId_) {
    call();
    return;
  }
  PendingCall pending;
  pending.call = &call;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(&pending);
  }
  // One message per call: a call whose message is handled early finds the queue empty, which
  // is harmless, and none is ever left without a message to run it.
  ::PostMessageW(messageWindow_, kRunQueuedCalls, 0, 0);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return pending.done; });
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
