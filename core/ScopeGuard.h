// Runs a call when the scope it is made in ends, however it ends: for the clean-up that belongs
// to a function's body rather than to a handle.
#pragma once

#include <utility>

namespace zv {

template <class Call>
class [[nodiscard]] ScopeGuard {
 public:
  explicit ScopeGuard(Call call) : call_(std::move(call)) {}
  ~ScopeGuard() { call_(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

 private:
  Call call_;
};

}  // namespace zv
