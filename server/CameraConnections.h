// The connections of one camera that is to reboot (--fault reboot): the listener enters each
// connection it hands to a worker, and resets them all when the camera goes down. Shared with the
// workers, which may outlive the listener.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace zv {

class CameraConnections {
 public:
  // The listener's thread enters a connection's descriptor before its worker starts.
  void Enter(int handle);

  // Before the descriptor is closed (by its worker, or by the listener when no worker could be
  // started): takes it out, and says whether a reboot reset it.
  enum class Fate { Open, Reset };
  Fate Leave(int handle);

  // Whether a reboot has reset the connection: where the system cannot wake its worker, the
  // worker looks between frames.
  [[nodiscard]] bool WasReset(int handle) const;

  // Resets every connection entered and not yet left; returns how many were open.
  std::size_t ResetAll();

 private:
  mutable std::mutex mutex_;
  // Each descriptor with whether it has been reset. A descriptor stays here until its owner
  // leaves, so a reset never reaches a number the system has given to another socket.
  std::unordered_map<int, bool> connections_;
};

}  // namespace zv
