/*
 * Keeps a reset mark for each open descriptor under one mutex, held through the whole of ResetAll,
 * so that an owner's Leave comes either before the reset or after it and learns of it.
 */
#include "server/CameraConnections.h"

#include "net/Socket.h"

namespace zv {

void CameraConnections::Enter(int handle) {
  const std::lock_guard lock(mutex_);
  connections_[handle] = false;
}

CameraConnections::Fate CameraConnections::Leave(int handle) {
  const std::lock_guard lock(mutex_);
  const auto found = connections_.find(handle);
  // A descriptor that was not entered, or has already left, counts as not reset.
  if (found == connections_.end()) return Fate::Open;
  const bool reset = found->second;
  connections_.erase(found);
  return reset ? Fate::Reset : Fate::Open;
}

bool CameraConnections::WasReset(int handle) const {
  const std::lock_guard lock(mutex_);
  const auto found = connections_.find(handle);
  return found != connections_.end() && found->second;
}

std::size_t CameraConnections::ResetAll() {
  const std::lock_guard lock(mutex_);
  std::size_t reset = 0;
  for (auto& [handle, wasReset] : connections_) {
    // Marked entries stay until they leave, so a second call passes over them and counts the newer
    // ones.
    if (wasReset) continue;
    // A connection whose peer has already gone cannot be reset, and needs no reset.
    (void)AbortConnection(handle);
    wasReset = true;
    ++reset;
  }
  return reset;
}

}  // namespace zv
