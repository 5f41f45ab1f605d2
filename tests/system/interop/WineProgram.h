// zembroview.exe running under Wine beside a Linux test, on a port of the test's choosing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/interop/WineTools.h"

namespace zv::test {

class WineProgram {
 public:
  enum class Window { None, Shown };

  // Copies the program into a folder of its own under a file name that no other program in the
  // Wine prefix has, so that Wine's tools can name this one without touching those of other
  // tests, and starts the copy with `--port port` (0: the system chooses), `--headless` unless
  // a window is wanted, and `options`. Waits for its address line.
  WineProgram(const WineSetup& wine, Window window, std::uint16_t port,
              const std::vector<std::string>& options = {});
  // Ends the program if it still runs: Wine ends a process on SIGTERM; it is killed if that has
  // not ended it in time.
  ~WineProgram();
  WineProgram(const WineProgram&) = delete;
  WineProgram& operator=(const WineProgram&) = delete;

  // The address line, without the CR LF that ends it under Windows; empty if none came.
  [[nodiscard]] const std::string& Line() const { return line_; }
  // The port the line names; 0 if none came.
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] std::string Url() const;
  // The file name of the program's copy, as Windows' tools name its process.
  [[nodiscard]] const std::string& ImageName() const { return imageName_; }

  [[nodiscard]] bool Running();
  // The program's wait status once it has ended; nothing after `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Sends `signal` unless the program has ended, and kills it if it has not ended within
  // `grace`. Its wait status, or nothing if it never started.
  std::optional<int> Stop(int signal, std::chrono::milliseconds grace);

 private:
  TempDirectory directory_;
  std::string imageName_;
  std::unique_ptr<ChildProcess> process_;
  std::string line_;
  std::uint16_t port_ = 0;
};

}  // namespace zv::test
