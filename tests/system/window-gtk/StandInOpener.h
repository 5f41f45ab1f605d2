// A stand-in for the desktop's opener: a directory holding an `xdg-open` script that records
// the arguments of every run in a file instead of opening anything. A test puts the directory
// first on the PATH of the program under test.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zv::test {

class StandInOpener {
 public:
  // Creates the directory, the script and an empty record.
  StandInOpener();
  // Removes them.
  ~StandInOpener();
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] const std::string& Directory() const { return directory_; }

  // One line per run, in the order the runs wrote them: the arguments, each in square
  // brackets, separated by spaces, e.g. "[http://a] [b]".
  [[nodiscard]] std::vector<std::string> Runs() const;

  // One line per run: the signals blocked in the run, as /proc gives them (SigBlk, in hex).
  [[nodiscard]] std::vector<std::string> BlockedSignals() const;

  // Waits until no run of the script is under way, so that Runs() holds every run started so
  // far; false if one still is after `timeout`.
  [[nodiscard]] bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

  // The line Runs() holds for a run with the single argument `argument`.
  static std::string RunWith(const std::string& argument);

 private:
  std::string directory_;
  std::string script_;
  std::string record_;
  std::string masks_;
  bool ready_ = false;
};

}  // namespace zv::test
