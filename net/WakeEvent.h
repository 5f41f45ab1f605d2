// An event one thread signals to wake another that waits on a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

#include "core/Error.h"
#include "net/FileDescriptor.h"

namespace zv {

class WakeEvent {
 public:
  // Throws Exception if the system has no descriptor left for it.
  WakeEvent();

  // Wakes every present and future Wait, until Clear. Safe from any thread.
  void Signal();

  // Takes back the signals made so far, for an event that wakes its waiter more than once (to
  // hand it work). Called by the waiting thread before it looks for that work, so that a signal
  // made after the look wakes the next wait.
  void Clear();

  enum class Ready { Socket, Woken };
  // Blocks until `socket` has something to read (for a listener: a pending connection) or the
  // event has been signalled; the event wins when both are ready.
  SysResult<Ready> Wait(const FileDescriptor& socket) const;

  // Blocks until some of `sockets` have something to read (or their peer has finished or
  // failed), the event has been signalled, or `timeout` has passed. Says whether the event was
  // signalled and which sockets, by index, are ready: none when the time ran out.
  struct Readiness {
    bool woken = false;
    std::vector<std::size_t> ready;
  };
  SysResult<Readiness> WaitAny(std::span<const FileDescriptor* const> sockets,
                               std::chrono::milliseconds timeout) const;

 private:
  FileDescriptor event_;
};

}  // namespace zv
