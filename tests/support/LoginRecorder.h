// Server events that keep each refused login as "ADDRESS USER", for the tests of what a server
// tells of refused logins; every other event is ignored.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/ServerEvents.h"

namespace zv::test {

class LoginRecorder final : public ServerEvents {
 public:
  void LoginFailed(const Endpoint& peer, std::string_view user) override {
    const std::lock_guard lock(mutex_);
    failures_.push_back(peer.address.ToString() + " " + std::string(user));
  }
  std::vector<std::string> Failures() {
    const std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> failures_;
};

}  // namespace zv::test
