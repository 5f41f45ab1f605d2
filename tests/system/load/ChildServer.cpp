#include "tests/system/load/ChildServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/Loopback.h"

namespace zv::test {
namespace {

// Reads the first line the child prints, up to kIoTimeout.
std::string ReadFirstLine(const FileDescriptor& output) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kIoTimeout;
  while (line.find('\n') == std::string::npos && line.size() < 64) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{output.Get(), POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[64];
    const ssize_t got = ::read(output.Get(), chunk, sizeof chunk);
    if (got <= 0) break;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  return line;
}

}  // namespace

ChildServer::ChildServer(const std::vector<std::string>& argv) {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  char errorPath[] = "/tmp/zv-load-server-err-XXXXXX";
  if (::pipe2(input, O_CLOEXEC) != 0) return;
  const FileDescriptor inputRead{input[0]};
  input_ = FileDescriptor{input[1]};
  if (::pipe2(output, O_CLOEXEC) != 0) return;
  const FileDescriptor outputRead{output[0]};
  const FileDescriptor outputWrite{output[1]};
  const FileDescriptor errorFile{::mkostemp(errorPath, O_CLOEXEC)};
  if (!errorFile.Valid()) return;
  errorPath_ = errorPath;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputRead.Get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorFile.Get(), STDERR_FILENO);
  // Only the three standard streams: descriptors the test process inherited would count
  // against the child's limit.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const bool spawned = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) {
    pid_ = -1;
    return;
  }

  const std::string line = ReadFirstLine(outputRead);
  unsigned port = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port);
  if (error == std::errc() && end != line.data() && *end == '\n' && port <= 65535) {
    port_ = static_cast<std::uint16_t>(port);
  }
}

ChildServer::~ChildServer() {
  if (pid_ > 0 && !reaped_) Stop();
  if (!errorPath_.empty()) ::unlink(errorPath_.c_str());
}

bool ChildServer::Running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  reaped_ = true;
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

std::string ChildServer::Stop() {
  input_.Reset();
  if (pid_ > 0 && !WaitUntil([this] { return !Running(); })) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  std::ifstream errors(errorPath_);
  std::ostringstream text;
  text << errors.rdbuf();
  return text.str();
}

}  // namespace zv::test
