#include "core/TThread.h"

#include <memory>

#include "core/Latch.h"

namespace zv {

TThread::~TThread() = default;

void TThread::StartFreeOnTerminate(std::unique_ptr<TThread> thread) {
  // Ownership passes to the new thread before it exists, so that it may delete itself as soon
  // as it runs; if it cannot be created, the object is deleted here instead.
  TThread* const self = thread.release();
  // The new thread waits until it is detached before it runs. glibc's pthread_detach marks the
  // thread detached and then reads its descriptor, which lies on the thread's stack; a thread
  // that ended in between, detached, may already have given its stack back to the system, and
  // the read then crashes the process (seen under floods of short connections). A thread that
  // cannot end before the detach has returned leaves no such window.
  auto detached = std::make_shared<Latch>(1);
  try {
    std::thread([self, detached] {
      detached->Wait();
      self->Run();
      delete self;
    }).detach();
  } catch (...) {
    delete self;
    throw;
  }
  detached->CountDown();
}

void TThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TThread::Run() noexcept {
  try {
    Execute();
  } catch (...) {
    // The silent abort, and any failure the body chose not to report, end only this thread.
  }
}

}  // namespace zv
