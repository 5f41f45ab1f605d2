// A program a Windows test runs beside itself: started by CreateProcessW in a folder of the
// test's choosing, its standard output and standard error each read through a pipe, and ended,
// if it still runs, when the object goes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/system/window-win32/KernelHandle.h"

namespace zv::test {

class ChildProcess {
 public:
  // Starts `program` (a path) with `arguments` and the test's environment, in `folder` (the
  // test's current folder if empty). Standard input is the null device.
  ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
               const std::wstring& folder = {});
  // Terminates the program if it still runs, and waits for its end.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] bool Started() const { return process_.Valid(); }
  [[nodiscard]] DWORD Id() const { return id_; }

  // Reads standard output until a line, without its CR LF, satisfies `wanted`, and returns it;
  // nothing once `timeout` has passed or the output has ended without one.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& wanted,
                                         std::chrono::milliseconds timeout);
  // Everything the program has written to standard error so far.
  std::string ErrorOutput();

  [[nodiscard]] bool Running() const;
  // The exit code once the program has ended; nothing if it still runs after `timeout`.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout);

 private:
  // The read end of a pipe and the bytes read from it that no line has taken yet.
  struct Output {
    KernelHandle pipe;
    std::string pending;
    bool ended = false;
  };
  // Moves what the pipe holds now into `pending`, without waiting.
  static void Drain(Output& output);

  KernelHandle process_;
  DWORD id_ = 0;
  Output out_;
  Output err_;
};

}  // namespace zv::test
