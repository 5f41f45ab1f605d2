// The user interface of a machine without a display: each message is one line on standard
// error, and nothing waits for a user.
#pragma once

#include <cstdio>
#include <mutex>

#include "core/UiThread.h"

namespace zv {

class ConsoleUi final : public UiThread {
 public:
  explicit ConsoleUi(std::FILE* out = stderr) : out_(out) {}

  // Runs `call` at once on the calling thread; calls from several threads take turns, so that
  // their lines never mix.
  void Synchronize(const std::function<void()>& call) override;
  void ShowMessage(const std::string& text) override;

 private:
  std::FILE* out_;
  std::mutex turn_;
};

}  // namespace zv
