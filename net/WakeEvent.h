// An event one thread signals to wake another that waits on a socket.
#pragma once

#include "core/Error.h"
#include "net/FileDescriptor.h"

namespace zv {

class WakeEvent {
 public:
  // Throws Exception if the system has no descriptor left for it.
  WakeEvent();

  // Wakes every present and future Wait. Safe from any thread.
  void Signal();

  enum class Ready { Socket, Woken };
  // Blocks until `socket` has something to read (for a listener: a pending connection) or the
  // event has been signalled; the event wins when both are ready.
  SysResult<Ready> Wait(const FileDescriptor& socket) const;

 private:
  FileDescriptor event_;
};

}  // namespace zv
