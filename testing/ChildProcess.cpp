#include "testing/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Where the system gives no descriptor that tells a program's end, a wait looks again this
// often: waitpid cannot wait with a time limit.
constexpr milliseconds kExitPoll{10};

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
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

milliseconds Left(Clock::time_point deadline) {
  return std::max(milliseconds(0),
                  std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// A file without a name, for output collected whole: it goes with its last descriptor.
FileDescriptor AnonymousFile() {
  std::error_code error;
  std::string directory = std::filesystem::temp_directory_path(error).string();
  if (error) directory = "/tmp";
  FileDescriptor file(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.Valid()) return file;
  // Not every file system makes files without a name: a named one, unlinked at once.
  std::string path = directory + "/zv-child-XXXXXX";
  file = FileDescriptor(::mkostemp(path.data(), O_CLOEXEC));
  if (file.Valid()) ::unlink(path.c_str());
  return file;
}

// From the start, whatever the offset the program left: it shares it through its copy.
std::string ReadWhole(const FileDescriptor& file) {
  std::string text;
  if (!file.Valid()) return text;
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(file.Get(), chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
}

// One standard stream of the program: the descriptor it gets (-1 leaves the test's own), and
// the end the test keeps.
struct StreamEnds {
  int child = -1;
  FileDescriptor childEnd;  // closed in the test once the program has its copy
  FileDescriptor testEnd;
};

bool MakeEnds(ChildProcess::Stream stream, bool input, const FileDescriptor& null,
              StreamEnds& ends) {
  using Stream = ChildProcess::Stream;
  if (stream == Stream::Shared) return true;
  if (stream == Stream::Null || (stream == Stream::Collect && input)) {
    ends.child = null.Get();
    return null.Valid();
  }
  if (stream == Stream::Collect) {
    ends.testEnd = AnonymousFile();
    ends.child = ends.testEnd.Get();
    return ends.testEnd.Valid();
  }
  int pipe[2];
  // Close-on-exec, so that no other program the test starts holds the pipe open.
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  FileDescriptor readEnd(pipe[0]);
  FileDescriptor writeEnd(pipe[1]);
  ends.childEnd = std::move(input ? readEnd : writeEnd);
  ends.testEnd = std::move(input ? writeEnd : readEnd);
  ends.child = ends.childEnd.Get();
  return true;
}

}  // namespace

ChildProcess::ChildProcess(const Setup& setup) {
  if (setup.argv.empty()) return;
  const FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  std::array<StreamEnds, 3> ends;
  if (!MakeEnds(setup.input, true, null, ends[0]) ||
      !MakeEnds(setup.output, false, null, ends[1]) ||
      !MakeEnds(setup.errors, false, null, ends[2])) {
    return;
  }
  // The child writes its errno here if exec fails; the pipe closes unwritten when exec works.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return;
  const FileDescriptor reportRead(report[0]);
  FileDescriptor reportWrite(report[1]);

  const std::string program = FindProgram(setup.argv[0]);
  std::vector<char*> args = PointersTo(setup.argv);
  const std::vector<std::string> noEntries;
  std::vector<char*> env = PointersTo(setup.environment ? *setup.environment : noEntries);
  char** const environment = setup.environment ? env.data() : environ;
  const pid_t test = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return;
  if (pid == 0) {
    // The child ends with the test, even if the test dies without ending it: no Xvfb or
    // program of a crashed test is left running.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != test) ::_exit(127);
    for (int target = 0; target < 3; ++target) {
      const int source = ends[static_cast<std::size_t>(target)].child;
      if (source < 0) continue;
      // dup2 clears close-on-exec on the copy; a descriptor already in place keeps it.
      const int copied = source == target ? ::fcntl(target, F_SETFD, 0) : ::dup2(source, target);
      if (copied < 0) ::_exit(127);
    }
    // Nothing of the test's but the three streams: a descriptor it holds would count against
    // the program's limit, or keep a connection or pipe of the test's open. Kernels before
    // 5.11 refuse this; the test's own descriptors are all close-on-exec anyway.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program.c_str(), args.data(), environment);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportWrite.Get(), &error, sizeof error);
    ::_exit(127);
  }
  reportWrite.Reset();
  int error = 0;
  ssize_t got = -1;
  do {
    got = ::read(reportRead.Get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    // exec failed: the program is not there, or may not run.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  pid_ = pid;
  exitWatch_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  input_ = std::move(ends[0].testEnd);
  output_ = std::move(ends[1].testEnd);
  if (setup.output == Stream::Collect) collectedOutput_ = std::move(output_);
  collectedErrors_ = std::move(ends[2].testEnd);
}

ChildProcess::~ChildProcess() { Stop(SIGKILL, milliseconds(0)); }

std::optional<std::string> ChildProcess::ReadLine(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (outputEnded_ || !output_.Valid()) return std::nullopt;
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{output_.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(output_.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      outputEnded_ = true;
      continue;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> ChildProcess::WaitForLine(
    const std::function<bool(const std::string&)>& wanted, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = ReadLine(left);
    if (!line) return std::nullopt;
    if (wanted(*line)) return line;
  }
}

bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0 || status_) return status_.has_value();
  int status = 0;
  pid_t done = -1;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) status_ = status;
  return status_.has_value();
}

bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

std::optional<int> ChildProcess::WaitForExit(milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  while (!Reap(false)) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) return std::nullopt;
    if (exitWatch_.Valid()) {
      pollfd ended{exitWatch_.Get(), POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(left.count()));
    } else {
      ::poll(nullptr, 0, static_cast<int>(std::min(left, kExitPoll).count()));
    }
  }
  return status_;
}

std::optional<int> ChildProcess::Stop(int signal, milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (!Reap(false)) {
    ::kill(pid_, signal);
    if (!WaitForExit(grace)) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
  }
  return status_;
}

std::string ChildProcess::CollectedOutput() const { return ReadWhole(collectedOutput_); }

std::string ChildProcess::CollectedErrors() const { return ReadWhole(collectedErrors_); }

int ExitCode(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::seconds timeout) {
  ProcessResult result;
  ChildProcess child({.argv = argv,
                      .output = ChildProcess::Stream::Collect,
                      .errors = ChildProcess::Stream::Collect});
  result.started = child.Started();
  if (!result.started) return result;
  std::optional<int> status = child.WaitForExit(timeout);
  if (!status) {
    result.timedOut = true;
    status = child.Stop(SIGKILL, milliseconds(0));
  }
  if (status) result.exitCode = ExitCode(*status);
  result.out = child.CollectedOutput();
  result.err = child.CollectedErrors();
  return result;
}

}  // namespace zv::test
