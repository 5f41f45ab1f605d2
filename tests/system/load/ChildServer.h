// The stream server in a child process (zv_load_server), for tests that change what applies to
// a whole process, such as its descriptor limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

class ChildServer {
 public:
  // Starts `argv` (a path and its arguments) and waits, up to kIoTimeout, for the port it
  // prints. What it writes on standard error is kept for Stop to return.
  explicit ChildServer(const std::vector<std::string>& argv);
  // Stops the child as Stop does, unless it has ended.
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  // Whether the child started and told its port.
  [[nodiscard]] bool Listening() const { return port_ != 0; }
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] pid_t Pid() const { return process_.Pid(); }
  // Whether the child has not ended yet.
  [[nodiscard]] bool Running() { return process_.Running(); }

  // Closes the child's standard input, which asks it to exit, and waits for it, killing it
  // after kIoTimeout. Returns what it wrote on standard error. Call once.
  std::string Stop();
  // The exit status after Stop: the code of a normal exit, -1 otherwise.
  [[nodiscard]] int ExitCode() const { return exitCode_; }

 private:
  ChildProcess process_;
  int exitCode_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace zv::test
