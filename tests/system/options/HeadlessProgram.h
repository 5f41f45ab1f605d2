// The real program, run beside a test without a window on a port the system chooses, with more
// options; the test finds the port in the address line it prints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

class HeadlessProgram {
 public:
  // Starts `program` with --headless --port 0 and `options`, and waits for its address line.
  HeadlessProgram(const std::string& program, const std::vector<std::string>& options);

  // The address line, and the URL in it; empty if none came.
  [[nodiscard]] const std::string& Line() const { return line_; }
  [[nodiscard]] const std::string& Url() const { return url_; }
  // The port of the URL; 0 if there is none.
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  // Whether the program still runs.
  [[nodiscard]] bool Running() { return process_->Running(); }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string line_;
  std::string url_;
  std::uint16_t port_ = 0;
};

}  // namespace zv::test
