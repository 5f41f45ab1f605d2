/*
 * Runs a child through fork and execve, with its standard output on a pipe, and tracks it until it
 * is reaped. ReadLine moves bytes from the pipe into pending_ and cuts lines from there;
 * WaitForLine filters what ReadLine returns. Running, WaitForExit and Stop all learn of the end
 * through Reap, which stores the wait status once in status_. Reading and reaping are independent,
 * so output left in the pipe can still be read after the program has ended.
 */
#include "tests/system/window-gtk/BackgroundProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the program's end looks again: waitpid cannot wait with a time limit.
constexpr std::chrono::milliseconds kReapPoll{10};

// The pointers borrow from `strings`, which must outlive them unchanged; the closing null is what
// execve needs to find the end.
std::vector<char*> PointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// `name` as found on the test's PATH, or `name` itself if it names a path already. Looked up
// before the fork, since the child may only make async-signal-safe calls.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    // An empty PATH entry means the current directory.
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

}  // namespace

// Each early return leaves pid_ at -1, so Started() is false. A failed execve comes later, in the
// child: Started() is then true and the program ends with exit code 127.
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment, Errors errors) {
  if (argv.empty()) return;
  int pipe[2];
  // Close-on-exec, so that no other program the test starts holds the pipe open.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return;
  FileDescriptor readEnd(pipe[0]);
  // The parent's copy closes when the constructor returns; while it stayed open, the reader would
  // never see the end of the output.
  FileDescriptor writeEnd(pipe[1]);
  const FileDescriptor nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!nothing.Valid()) return;

  const std::string program = FindProgram(argv[0]);
  std::vector<char*> args = PointersTo(argv);
  std::vector<char*> env = PointersTo(environment);
  // Taken before the fork, for the child to compare with getppid: if the test died before prctl
  // took effect, no death signal would come.
  const pid_t test = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    // The child ends with the test, even if the test dies without ending it: no Xvfb or
    // program of a crashed test is left running.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != test) ::_exit(127);
    // dup2 clears close-on-exec on the copies.
    if (::dup2(nothing.Get(), STDIN_FILENO) < 0 || ::dup2(writeEnd.Get(), STDOUT_FILENO) < 0) {
      ::_exit(127);
    }
    if (errors == Errors::Discarded && ::dup2(nothing.Get(), STDERR_FILENO) < 0) ::_exit(127);
    ::execve(program.c_str(), args.data(), env.data());
    ::_exit(127);
  }
  pid_ = pid;
  output_ = std::move(readEnd);
}

// With no grace, Stop looks once more and then blocks until the killed child is reaped.
BackgroundProcess::~BackgroundProcess() { Stop(SIGKILL, std::chrono::milliseconds(0)); }

std::optional<std::string> BackgroundProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered lines come first, so those read before the output ended are still returned.
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (outputEnded_ || !output_.Valid()) return std::nullopt;
    // Recomputed each round, so partial lines and interrupted calls do not extend the timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(output_.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A last piece without a newline stays in pending_ and is not returned.
      outputEnded_ = true;
      continue;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> BackgroundProcess::WaitForLine(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = ReadLine(left);
    if (!line) return std::nullopt;
    if (wanted(*line)) return line;
  }
}

bool BackgroundProcess::Reap(bool block) {
  // After a successful reap the pid may belong to another process, so waitpid is not called again.
  if (pid_ <= 0 || status_) return status_.has_value();
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) status_ = status;
  return status_.has_value();
}

bool BackgroundProcess::Running() { return pid_ > 0 && !Reap(false); }

std::optional<int> BackgroundProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  while (!Reap(false)) {
    // Checked after Reap, so even a zero timeout looks once.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kReapPoll);
  }
  return status_;
}

std::optional<int> BackgroundProcess::Stop(int signal, std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  // An unreaped child keeps its pid, so the signal cannot reach another process.
  if (!Reap(false)) {
    ::kill(pid_, signal);
    if (!WaitForExit(grace)) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  return status_;
}

}  // namespace zv::test
