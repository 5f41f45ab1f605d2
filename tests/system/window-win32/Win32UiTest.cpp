// Win32Ui, the hand-off to the UI thread on Windows, in the test's own process: the test's main
// thread opens the session and runs the message loop, other threads hand calls to it, several at
// once, and while a message box it shows is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Latch.h"
#include "core/Utf16.h"
#include "tests/system/window-win32/Polling.h"
#include "tests/system/window-win32/WindowFinder.h"
#include "ui/win32/Win32Ui.h"

namespace zv::test {
namespace {

// Runs `ui`'s message loop on the calling thread until a call ends it with PostQuitMessage, or
// at the latest after `timeout`; the test then finds what did not happen.
void RunLoopFor(Win32Ui& ui, std::chrono::milliseconds timeout) {
  // A thread timer: its message is dispatched inside a message box's own loop too, and the
  // WM_QUIT it posts ends that loop as well as the session's.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, static_cast<UINT>(timeout.count()),
                                    [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(1); });
  ui.RunMessageLoop();
  ::KillTimer(nullptr, timer);
}

// The threads of a test, each counted as running until its body has returned.
class TestThreads {
 public:
  TestThreads() = default;
  ~TestThreads() { JoinServingCalls(); }
  TestThreads(const TestThreads&) = delete;
  TestThreads& operator=(const TestThreads&) = delete;

  void Start(std::function<void()> body) {
    ++running_;
    threads_.emplace_back([this, body = std::move(body)] {
      body();
      --running_;
    });
  }

  // Joins the threads, serving the calls they hand to the calling thread, the UI thread,
  // meanwhile. A hand-off that never completes would keep one waiting for ever: if they have not
  // all returned after the time-out, the process ends with the failure rather than hang.
  void JoinServingCalls() {
    const bool returned = WaitUntil(
        [&] {
          MSG message;
          while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
          return running_ == 0;
        },
        kEventTimeout);
    if (!returned) {
      std::fprintf(stderr, "%d threads still wait in Synchronize\n", running_.load());
      std::fflush(stderr);
      std::_Exit(EXIT_FAILURE);
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  std::atomic<int> running_ = 0;
  std::vector<std::thread> threads_;
};

TEST(Win32UiTest, CallsFromManyThreadsAtOnceEachRunOnceOnTheUiThreadWhileTheirCallerWaits) {
  Win32Ui ui("Zembroview");
  const DWORD uiThread = ::GetCurrentThreadId();
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 50;

  // Touched by the calls alone, so by the UI thread alone if they run where they should.
  int ran = 0;
  int ranElsewhere = 0;
  std::atomic<int> returnedEarly = 0;
  Latch start(kThreads);
  TestThreads threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.Start([&] {
      start.ArriveAndWait();
      for (int i = 0; i < kCallsEach; ++i) {
        bool done = false;
        ui.Synchronize([&] {
          if (::GetCurrentThreadId() != uiThread) ++ranElsewhere;
          done = true;
          if (++ran == kThreads * kCallsEach) ::PostQuitMessage(0);
        });
        // Synchronize returns once the call has run, never before.
        if (!done) ++returnedEarly;
      }
    });
  }
  RunLoopFor(ui, kEventTimeout);
  threads.JoinServingCalls();
  EXPECT_EQ(ran, kThreads * kCallsEach);
  EXPECT_EQ(ranElsewhere, 0);
  EXPECT_EQ(returnedEarly, 0);
}

TEST(Win32UiTest, CallsStillRunWhileAMessageBoxIsOpen) {
  Win32Ui ui("Zembroview");
  const DWORD uiThread = ::GetCurrentThreadId();
  constexpr int kCallers = 4;

  std::atomic<HWND> box = nullptr;
  std::string caption;
  std::string texts;
  std::atomic<bool> boxClosed = false;
  std::atomic<int> ranWhileOpen = 0;
  std::atomic<int> ranElsewhere = 0;
  Latch boxSeen(1);
  Latch called(kCallers);
  TestThreads threads;
  // The reporter: the UI thread shows its report, and the report's caller waits until the box
  // has been closed. Then the test is over.
  threads.Start([&] {
    ui.Synchronize([&] {
      ui.ShowMessage("bind error");
      boxClosed = true;
      ::PostQuitMessage(0);
    });
  });
  // The watcher: finds the box, lets the callers go, all at once, and once each has been served
  // presses OK.
  threads.Start([&] {
    std::vector<HWND> boxes;
    WaitUntil(
        [&] {
          boxes = TopWindowsOf(::GetCurrentProcessId(), L"#32770");
          return boxes.size() == 1 && ::IsWindowVisible(boxes.front());
        },
        kEventTimeout);
    if (boxes.size() == 1) {
      caption = ToUtf8(TextOf(boxes.front()));
      for (HWND child : ChildrenOf(boxes.front())) texts += ToUtf8(TextOf(child)) + "\n";
      box = boxes.front();
    }
    boxSeen.CountDown();
    if (box == nullptr) return;
    called.Wait();
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  });
  for (int t = 0; t < kCallers; ++t) {
    threads.Start([&] {
      boxSeen.Wait();
      if (box != nullptr) {
        ui.Synchronize([&] {
          if (::GetCurrentThreadId() != uiThread) ++ranElsewhere;
          if (!boxClosed && ::IsWindowVisible(box)) ++ranWhileOpen;
        });
      }
      called.CountDown();
    });
  }
  RunLoopFor(ui, kStartTimeout);
  threads.JoinServingCalls();
  ASSERT_NE(box.load(), nullptr) << "no message box";
  EXPECT_EQ(caption, "Zembroview");
  EXPECT_NE(texts.find("bind error\n"), std::string::npos) << texts;
  EXPECT_EQ(ranWhileOpen, kCallers);
  EXPECT_EQ(ranElsewhere, 0);
  EXPECT_TRUE(boxClosed);
}

}  // namespace
}  // namespace zv::test
