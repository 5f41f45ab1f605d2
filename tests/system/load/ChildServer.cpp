/*
 * Runs a server as a child process and learns its port from the first line it prints. Closing the
 * child's input is the request to exit, with SIGKILL as the fallback.
 */
#include "tests/system/load/ChildServer.h"

#include <signal.h>

#include <charconv>
#include <optional>

#include "tests/support/Loopback.h"

namespace zv::test {

ChildServer::ChildServer(const std::vector<std::string>& argv)
    : process_({.argv = argv,
                .input = ChildProcess::Stream::Pipe,
                .output = ChildProcess::Stream::Pipe,
                .errors = ChildProcess::Stream::Collect}) {
  if (!process_.Started()) return;
  const std::optional<std::string> line = process_.ReadLine(kIoTimeout);
  if (!line) return;
  unsigned port = 0;
  const char* const end = line->data() + line->size();
  const auto [parsed, error] = std::from_chars(line->data(), end, port);
  // The whole line must be a number in range: "80x" stops short of the end and "70000" is too
  // large, so both leave port_ at 0.
  if (error == std::errc() && parsed != line->data() && parsed == end && port <= 65535) {
    port_ = static_cast<std::uint16_t>(port);
  }
}

ChildServer::~ChildServer() {
  if (Running()) Stop();
}

std::string ChildServer::Stop() {
  process_.CloseInput();
  std::optional<int> status = process_.WaitForExit(kIoTimeout);
  if (!status) status = process_.Stop(SIGKILL, std::chrono::milliseconds(0));
  exitCode_ = status ? zv::test::ExitCode(*status) : -1;
  return process_.CollectedErrors();
}

}  // namespace zv::test
