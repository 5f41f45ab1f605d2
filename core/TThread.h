// A thread object with a body to override, a stop flag, and two ways to end: kept by its
// owner, who waits for it, or freeing itself when its body ends.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace zv {

class TThread {
 public:
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts `thread`, which deletes itself once its body has ended; nobody joins it. If the
  // system cannot create the thread, `thread` is deleted at once and std::system_error is
  // thrown.
  static void StartFreeOnTerminate(std::unique_ptr<TThread> thread);

  // Starts a thread that its owner keeps and waits for with WaitFor before destroying it.
  void Start();
  void WaitFor();

  // Requests a stop. The body decides when to look at the request.
  void Terminate() { terminated_.store(true, std::memory_order_release); }
  [[nodiscard]] bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

 protected:
  TThread() = default;

  // The thread body. Whatever it throws ends the thread silently, never the process: reports
  // are made by the body itself before it throws.
  virtual void Execute() = 0;

 private:
  void Run() noexcept;

  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace zv
