// Runs another program from a test, without a shell, and collects what it printed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zv::test {

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 unless it exited normally
  std::string out;
  std::string err;
};

// Runs `argv` (looked up on PATH) to its end, killing it after `timeout`.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::seconds timeout);

}  // namespace zv::test
