// Closes the connections the listener refused, after their reply, without holding up the
// listener: one thread of its own keeps up to kRefusalLingerMaxSockets of them and reads and
// drops what each client still sends, for at most kCloseLingerTime and kCloseLingerLimitBytes,
// as a worker does after its own refusals (THTTPClient::CloseAfterReply). A client whose
// request was never read would otherwise have its connection reset by the close, and the reset
// can destroy the reply before the client reads it.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "core/TThread.h"
#include "net/FileDescriptor.h"
#include "net/WakeEvent.h"

namespace zv {

class RefusalLinger : public TThread {
 public:
  // Throws Exception if the system has no descriptor left for its wake event. Until Launch,
  // every connection taken is closed at once.
  RefusalLinger() = default;
  ~RefusalLinger() override;

  // Starts its thread; false if the system could not make one, and it then closes every
  // connection taken at once.
  bool Launch();

  // Takes `connection`, whose reply has been sent and whose sending has been shut down. Closes
  // it at once when the thread is not running or already holds as many as it may.
  void Take(FileDescriptor connection);

  // Requests a stop, wakes the thread and waits for it; the connections still held are closed.
  void Stop();

  // How many connections it holds now.
  [[nodiscard]] std::size_t Held();

 protected:
  void Execute() override;

 private:
  WakeEvent wake_;
  std::mutex mutex_;
  bool running_ = false;
  // Handed over by Take, not yet in the thread's own list.
  std::vector<FileDescriptor> incoming_;
  // Those handed over and not yet closed, counted against the bound.
  std::size_t held_ = 0;
};

}  // namespace zv
