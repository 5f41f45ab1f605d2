#include "tests/system/window-gtk/StandInOpener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/Loopback.h"

namespace zv::test {

StandInOpener::StandInOpener() {
  char directory[] = "/tmp/zv-opener-XXXXXX";
  if (::mkdtemp(directory) == nullptr) return;
  directory_ = directory;
  script_ = directory_ + "/xdg-open";
  record_ = directory_ + "/runs";
  masks_ = directory_ + "/masks";
  {
    std::ofstream record(record_);
    std::ofstream masks(masks_);
    if (!record || !masks) return;
  }
  {
    // bash, unlike dash, keeps the signal mask it is started with, so the record shows what the
    // program handed on. The line is built first and written with one call, so that runs that
    // overlap cannot mix their lines.
    std::ofstream script(script_);
    script << "#!/bin/bash\n"
              "line=''\n"
              "for argument in \"$@\"; do line=\"${line:+$line }[$argument]\"; done\n"
              "printf '%s\\n' \"$line\" >> '"
           << record_ << "'\n"
           << "sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status >> '" << masks_ << "'\n";
    if (!script) return;
  }
  ready_ = ::chmod(script_.c_str(), 0755) == 0;
}

StandInOpener::~StandInOpener() {
  if (directory_.empty()) return;
  ::unlink(script_.c_str());
  ::unlink(record_.c_str());
  ::unlink(masks_.c_str());
  ::rmdir(directory_.c_str());
}

namespace {

std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> StandInOpener::Runs() const { return LinesOf(record_); }

std::vector<std::string> StandInOpener::BlockedSignals() const { return LinesOf(masks_); }

bool StandInOpener::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  // A run is a shell whose command line names the script; a process that has ended, even one
  // not yet reaped, has an empty command line.
  const auto running = [this] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      std::ifstream file(entry.path() / "cmdline");
      const std::string commandLine{std::istreambuf_iterator<char>(file), {}};
      if (commandLine.find(script_) != std::string::npos) return true;
    }
    return false;
  };
  return WaitUntil([&] { return !running(); }, timeout);
}

std::string StandInOpener::RunWith(const std::string& argument) { return "[" + argument + "]"; }

}  // namespace zv::test
