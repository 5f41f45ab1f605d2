#include "core/TThread.h"

#include <memory>
#include <system_error>

#include "core/Constants.h"
#include "core/DetachedStart.h"

namespace zv {

TThread::~TThread() = default;

void TThread::StartFreeOnTerminate(std::unique_ptr<TThread> thread) {
  // Ownership passes to the new thread before it exists, so that it may delete itself as soon
  // as it runs; if it cannot be created, the object is deleted here instead.
  TThread* const self = thread.release();
  const SysStatus started = StartDetached(
      [](void* argument) {
        auto* const body = static_cast<TThread*>(argument);
        body->Run();
        delete body;
      },
      self, kWorkerStackBytes);
  if (!started.ok()) {
    delete self;
    throw std::system_error(started.error, std::generic_category(), "thread");
  }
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
