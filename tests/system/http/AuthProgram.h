// The real program under --auth-file, for the tests of the password checks under load and of
// SIGHUP: its process (to signal it and read its memory and threads), its port, and what it
// writes on standard error. Also the password files those tests write.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

// Writes `text` to `path`, private to its owner as a password file must be; false if it could
// not. An existing file is replaced whole (a new file renamed over it), as an editor saves.
bool WritePrivateFile(const std::filesystem::path& path, std::string_view text);

class AuthProgram {
 public:
  // Starts `program` with --headless --port 0 and `options`, and waits for its address line.
  AuthProgram(const std::string& program, const std::vector<std::string>& options);

  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] pid_t Pid() const { return process_.Pid(); }
  [[nodiscard]] bool Running() { return process_.Running(); }
  [[nodiscard]] ChildProcess& Process() { return process_; }

  // Waits, within `timeout`, until standard error holds `count` lines; returns those it holds.
  std::vector<std::string> WaitForErrorLines(std::size_t count, std::chrono::milliseconds timeout);

 private:
  ChildProcess process_;
  std::uint16_t port_ = 0;
};

// A field of /proc/PID/status in KiB (VmRSS, VmHWM); 0 if it cannot be read.
std::size_t StatusKiB(pid_t pid, std::string_view field);

// How many threads of `pid` are running or ready to run (state R) now.
int RunnableThreadsOf(pid_t pid);

}  // namespace zv::test
