// One open connection's place in a ConnectionCounter. It gives the place back when destroyed,
// so that the worker holding it frees it however it ends. Move-only; an empty slot holds none.
#pragma once

#include <memory>

#include "net/IpAddress.h"

namespace zv {

class ConnectionCounter;

class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  ConnectionSlot(std::shared_ptr<ConnectionCounter> counter, const IpAddress& network);
  ~ConnectionSlot();
  ConnectionSlot(ConnectionSlot&& other) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&& other) noexcept;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  [[nodiscard]] bool Held() const { return counter_ != nullptr; }
  // Gives the place back now; the slot is empty after.
  void Release();

 private:
  // Shared, so that the counter outlives the listener while workers still hold places in it.
  std::shared_ptr<ConnectionCounter> counter_;
  IpAddress network_ = IpAddress::AnyIPv4();
};

}  // namespace zv
