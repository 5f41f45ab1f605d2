// The program's one error style. Its own code returns its outcomes: a system call's errno in
// SysStatus or SysResult, and a failure that a person reads (a password file refused at start,
// an option's value refused) as a Problem in Status or Result. Exceptions are kept for the
// socket threads' reports, which unwind a worker's body (Exception, EAbort).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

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

// Why a step failed, in one line for a person: it names what was at fault and never quotes a
// secret.
struct Problem {
  std::string text;
};

// The outcome of a check: passed, or the problem it found.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Problem&& problem) : problem_(std::move(problem.text)), failed_(true) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !failed_; }
  // The problem's text; empty when the check passed.
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  std::string problem_;
  bool failed_ = false;
};

// The outcome of a step that makes a value: the value, or the problem that kept it from being
// made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}                     // NOLINT
  Result(Problem&& problem) : problem_(std::move(problem.text)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return value_.has_value(); }
  // The value; only when ok().
  [[nodiscard]] T& value() { return *value_; }
  [[nodiscard]] const T& value() const { return *value_; }
  // The problem's text; empty when ok().
  [[nodiscard]] const std::string& problem() const { return problem_; }

 private:
  std::optional<T> value_;
  std::string problem_;
};

}  // namespace zv
