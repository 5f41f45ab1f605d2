// What the stand-in opener records for one test. Wine hands the http addresses a program gives
// ShellExecuteW to the `xdg-open` first on the Unix PATH, which the test run sets: there it puts
// the build's stand-in script (stand-in-xdg-open.sh). Neither that PATH nor any other variable
// can be given to the script through the environment of the Windows program: Wine starts its
// processes with the Unix environment of the process that starts them, and keeps the Windows
// environment apart. What does reach the script is the working folder, the current folder of
// the program that called ShellExecuteW; the script records its runs in a file there. So each
// test starts the program in a folder of its own, and reads the record from it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zv::test {

class OpenerRecord {
 public:
  // Creates an empty folder in the temporary folder.
  OpenerRecord();
  // Deletes it, with the record.
  ~OpenerRecord();
  OpenerRecord(const OpenerRecord&) = delete;
  OpenerRecord& operator=(const OpenerRecord&) = delete;

  [[nodiscard]] bool Ready() const { return !folder_.empty(); }
  // The folder to start the program in.
  [[nodiscard]] const std::wstring& Folder() const { return folder_; }

  // One line per run, in the order the runs wrote them: the arguments, each in square
  // brackets, separated by spaces, e.g. "[http://a] [b]".
  [[nodiscard]] std::vector<std::string> Runs() const;
  // Waits until no run of the opener is under way, neither Wine's winebrowser, which runs it,
  // nor the script itself, so that Runs() holds every run started so far; false if one still is
  // after `timeout`. They are Unix processes, found in /proc by their command lines.
  [[nodiscard]] bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

  // The line Runs() holds for a run with the single argument `argument`.
  static std::string RunWith(const std::string& argument) { return "[" + argument + "]"; }

 private:
  [[nodiscard]] std::wstring RecordPath() const { return folder_ + L"\\opener-runs"; }

  std::wstring reserved_;
  std::wstring folder_;
};

}  // namespace zv::test
