/*
 * Starts the program as a child process, learns its port from the line it prints, and then
 * observes it from outside through its collected error output and its /proc entries. The
 * constructor must have read the address line before the port means anything, and a port of 0
 * marks a start that failed. The /proc readers take a bare pid and give a snapshot of that moment,
 * so a process that is gone yields 0.
 */
#include "tests/system/http/AuthProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "net/FileDescriptor.h"
#include "tests/support/Loopback.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {

bool WritePrivateFile(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path fresh = path.string() + ".new";
  std::error_code ignored;
  // A leftover from an interrupted call would make the O_EXCL open below fail; if it cannot be
  // removed, that open reports it.
  std::filesystem::remove(fresh, ignored);
  {
    const FileDescriptor out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // The umask can take bits away from the mode given to open, so fchmod sets exactly 0600. A
    // short write counts as failure, before `path` is touched.
    if (!out.Valid() || ::fchmod(out.Get(), 0600) != 0 ||
        ::write(out.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      return false;
    }
  }
  return ::rename(fresh.c_str(), path.c_str()) == 0;
}

AuthProgram::AuthProgram(const std::string& program, const std::vector<std::string>& options)
    : process_(ChildProcess::Setup{
          .argv =
              [&] {
                std::vector<std::string> argv{program, "--headless", "--port", "0"};
                argv.insert(argv.end(), options.begin(), options.end());
                return argv;
              }(),
          .environment = ChildEnvironment().Entries(),
          .output = ChildProcess::Stream::Pipe,
          .errors = ChildProcess::Stream::Collect}) {
  if (!process_.Started()) return;
  const std::optional<std::string> line = process_.ReadLine(kStartTimeout);
  if (!line) return;
  const std::string url = UrlOfAddressLine(*line).value_or("");
  if (!url.empty()) port_ = static_cast<std::uint16_t>(std::stoul(url.substr(url.rfind(':') + 1)));
}

std::vector<std::string> AuthProgram::WaitForErrorLines(std::size_t count,
                                                        std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  // Nothing tells the test when the program has written: what it collected is looked at until
  // the lines are there or the time is up.
  WaitUntil(
      [&] {
        // Each look parses the whole text again, so lines kept from the last look would count
        // twice.
        lines.clear();
        std::istringstream text(process_.CollectedErrors());
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines.size() >= count;
      },
      timeout);
  return lines;
}

std::size_t StatusKiB(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps "Cpus_allowed" from matching "Cpus_allowed_list". From "VmRSS:   5120 kB"
    // stoul skips the blanks and stops at the unit, giving 5120; a field without a leading number
    // would throw.
    if (line.starts_with(std::string(field) + ":")) {
      return std::stoul(line.substr(field.size() + 1));
    }
  }
  return 0;
}

int RunnableThreadsOf(pid_t pid) {
  int runnable = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // The state follows the command name, which is in parentheses and may hold spaces.
    const std::size_t close = text.rfind(')');
    // In "1234 (my prog) R 1" the state is two characters past the last parenthesis. A thread that
    // ended since the listing leaves the text empty and is not counted.
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'R') {
      ++runnable;
    }
  }
  return runnable;
}

}  // namespace zv::test
