// Programs a test starts: run beside it (a server, Xvfb, the program under test) or to their
// end (a client, a tool), always without a shell. A program gets only the standard streams the
// test chooses and none of the test's other descriptors, is waited for within a time limit, and
// is killed when need be. Linux only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/FileDescriptor.h"

namespace zv::test {

class ChildProcess {
 public:
  // Where one of the program's standard streams leads.
  enum class Stream {
    // The test's own: the program's warnings and sanitizer reports show in the test's log.
    Shared,
    // /dev/null.
    Null,
    // A pipe the test holds: input that it ends with CloseInput, or output it reads line by line.
    Pipe,
    // A temporary file without a name, read once the program has ended: output that the test
    // does not read as it comes, so that however much the program writes it never waits.
    Collect,
  };

  struct Setup {
    // argv[0] is looked up on the test's PATH unless it names a path.
    std::vector<std::string> argv = {};
    // "NAME=value" entries; nothing hands the program the test's own environment.
    std::optional<std::vector<std::string>> environment = std::nullopt;
    Stream input = Stream::Null;
    Stream output = Stream::Pipe;
    Stream errors = Stream::Shared;
  };

  // Starts the program. It gets SIGTERM if the thread that started it ends first, so that no
  // program of a crashed test is left running: start it from the test's main thread.
  explicit ChildProcess(const Setup& setup);
  // Kills the program if it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the program was found and runs (or ran).
  [[nodiscard]] bool Started() const { return pid_ > 0; }
  [[nodiscard]] pid_t Pid() const { return pid_; }

  // With output to a pipe: the next line, without its newline; nothing once the output has
  // ended or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  // Reads lines until one satisfies `wanted` and returns it; nothing as for ReadLine. Lines
  // read on the way are skipped.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& wanted,
                                         std::chrono::milliseconds timeout);

  // With input from a pipe: closes it, which the program reads as the end of its input.
  void CloseInput() { input_.Reset(); }

  // Whether the program has not ended yet.
  [[nodiscard]] bool Running();
  // Waits for the program to end and returns its wait status; nothing after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Unless the program has ended, sends `signal`, waits up to `grace` for the end, then kills
  // it. Returns its wait status, or nothing if it was never started.
  std::optional<int> Stop(int signal, std::chrono::milliseconds grace);

  // With output or errors collected: what the program wrote there so far.
  [[nodiscard]] std::string CollectedOutput() const;
  [[nodiscard]] std::string CollectedErrors() const;

 private:
  bool Reap(bool block);

  pid_t pid_ = -1;
  // Readable once the program has ended, so that a wait needs no polling; invalid where the
  // system cannot give one.
  FileDescriptor exitWatch_;
  std::optional<int> status_;
  FileDescriptor input_;
  FileDescriptor output_;
  FileDescriptor collectedOutput_;
  FileDescriptor collectedErrors_;
  std::string pending_;
  bool outputEnded_ = false;
};

// The code a program exited with, from its wait status; -1 unless it exited normally.
int ExitCode(int waitStatus);

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 unless it exited normally
  std::string out = {};
  std::string err = {};
};

// Runs `argv` (looked up on PATH) to its end with nothing on its standard input, killing it
// after `timeout`, and collects what it printed.
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::seconds timeout);

}  // namespace zv::test
