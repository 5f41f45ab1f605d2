// The real program run headless beside a test with a log or metrics: its address lines read
// from standard output, its log collected from standard error and read as it grows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

class ObservedProgram {
 public:
  // Starts `program` with --headless --port 0 and `options`; with `metrics` it also waits for
  // the metrics' line.
  enum class MetricsLine { Absent, Expected };
  ObservedProgram(const std::string& program, const std::vector<std::string>& options,
                  MetricsLine metrics = MetricsLine::Absent);

  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] std::uint16_t MetricsPort() const { return metricsPort_; }
  [[nodiscard]] const std::string& MetricsUrl() const { return metricsUrl_; }

  // The lines on standard error so far.
  [[nodiscard]] std::vector<std::string> ErrorLines() const;
  // Waits until `count` lines satisfy `wanted` and returns them; fewer once `timeout` passed.
  std::vector<std::string> WaitForErrorLines(std::size_t count,
                                             const std::function<bool(const std::string&)>& wanted,
                                             std::chrono::milliseconds timeout) const;

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
  std::uint16_t metricsPort_ = 0;
  std::string metricsUrl_;
};

}  // namespace zv::test
