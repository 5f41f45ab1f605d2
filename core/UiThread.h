// The hand-off from a socket thread to the thread that owns the user interface.
#pragma once

#include <functional>
#include <string>

namespace zv {

class UiThread {
 public:
  virtual ~UiThread() = default;

  // Runs `call` on the UI thread and returns once it has returned. Callable from any thread;
  // several threads may wait at the same time, each for its own call.
  virtual void Synchronize(const std::function<void()>& call) = 0;

  // Shows `text` in the simple modal message box, with the application's title as caption,
  // and returns once the user has closed it. Called on the UI thread only.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace zv
