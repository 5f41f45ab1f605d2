// A program a test runs beside itself: started with an environment of the test's choosing, its
// standard output read line by line, and ended (killed if need be) when the object goes, or
// when the test's thread that started it dies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/FileDescriptor.h"

namespace zv::test {

class BackgroundProcess {
 public:
  // Where the program's standard error goes: to the test's own, so that its warnings and any
  // sanitizer report show in the test log, or nowhere, for a chatty helper such as Xvfb.
  enum class Errors { Shown, Discarded };

  // Starts `argv` (argv[0] looked up on the test's PATH) with exactly `environment`, standard
  // input from /dev/null and standard output into a pipe. The program gets SIGTERM if the
  // thread that started it ends first: start it from the test's main thread.
  BackgroundProcess(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, Errors errors = Errors::Shown);
  // Kills the program if it still runs, and reaps it.
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  [[nodiscard]] bool Started() const { return pid_ > 0; }

  // The next line of standard output, without its newline; nothing once the output has ended
  // or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Reads lines until one satisfies `wanted` and returns it; nothing as for ReadLine. Lines
  // read on the way are skipped.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& wanted,
                                         std::chrono::milliseconds timeout);

  // Whether the program has not ended yet.
  [[nodiscard]] bool Running();

  // Waits for the program to end and returns its wait status; nothing after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

  // Unless the program has ended, sends `signal`, waits up to `grace` for the end, then kills
  // it. Returns its wait status, or nothing if it was never started.
  std::optional<int> Stop(int signal, std::chrono::milliseconds grace);

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  std::optional<int> status_;
  FileDescriptor output_;
  std::string pending_;
  bool outputEnded_ = false;
};

}  // namespace zv::test
