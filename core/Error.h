// The error family of the program and the system-call result type.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zv {

// A failure that a socket thread reports to the user before it ends. Its message is the text
// shown after the name of the step that failed.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The silent abort: unwinds a thread body, running its clean-up, and ends the thread without
// any message. A lost connection ends its worker this way.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// The outcome of a system call: `error` is the errno it left, 0 on success.
struct SysStatus {
  int error = 0;
  [[nodiscard]] bool ok() const { return error == 0; }
  [[nodiscard]] std::string Message() const;
};

// A system call that produces a value on success.
template <class T>
struct SysResult {
  T value{};
  int error = 0;
  [[nodiscard]] bool ok() const { return error == 0; }
};

}  // namespace zv
