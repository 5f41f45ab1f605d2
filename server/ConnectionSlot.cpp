#include "server/ConnectionSlot.h"

#include <utility>

#include "server/ConnectionCounter.h"

namespace zv {

ConnectionSlot::ConnectionSlot(std::shared_ptr<ConnectionCounter> counter, const IpAddress& network)
    : counter_(std::move(counter)), network_(network) {}

ConnectionSlot::~ConnectionSlot() { Release(); }

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& other) noexcept {
  if (this != &other) {
    Release();
    counter_ = std::move(other.counter_);
    network_ = other.network_;
  }
  return *this;
}

void ConnectionSlot::Release() {
  if (!counter_) return;
  counter_->Leave(network_);
  counter_.reset();
}

}  // namespace zv
