/*
 * Starts the program on a port of its own choosing, learns the ports from the lines it prints, and
 * polls its collected standard error. The constructor reads the address line first and the
 * metrics' line second, so the program must print them in that order. It reports failure by
 * leaving a port at 0, which callers check before connecting.
 */
#include "tests/system/observe/ObservedProgram.h"

#include <sstream>
#include <thread>

#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

std::uint16_t PortOfUrl(const std::string& url) {
  const std::size_t colon = url.rfind(':');
  if (colon == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(url.substr(colon + 1)));
}

}  // namespace

ObservedProgram::ObservedProgram(const std::string& program,
                                 const std::vector<std::string>& options, MetricsLine metrics) {
  std::vector<std::string> argv{program, "--headless", "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Setup{.argv = argv,
                          .environment = ChildEnvironment().Entries(),
                          .errors = ChildProcess::Stream::Collect});
  if (!process_->Started()) return;
  const std::optional<std::string> line = process_->ReadLine(kStartTimeout);
  if (!line) return;
  // A line without an address becomes an empty URL, which has no colon and so leaves the port at
  // 0.
  port_ = PortOfUrl(UrlOfAddressLine(*line).value_or(""));
  if (metrics == MetricsLine::Absent) return;
  // "Metrics: http://127.0.0.1:N/metrics"
  const std::optional<std::string> metricsLine = process_->ReadLine(kStartTimeout);
  const std::string prefix = "Metrics: ";
  if (!metricsLine || !metricsLine->starts_with(prefix)) return;
  metricsUrl_ = metricsLine->substr(prefix.size());
  const std::string base = metricsUrl_.substr(0, metricsUrl_.rfind('/'));
  metricsPort_ = PortOfUrl(base);
}

std::vector<std::string> ObservedProgram::ErrorLines() const {
  std::vector<std::string> lines;
  std::istringstream errors(process_->CollectedErrors());
  for (std::string line; std::getline(errors, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ObservedProgram::WaitForErrorLines(
    std::size_t count, const std::function<bool(const std::string&)>& wanted,
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> found;
  // Bounded both ways: by the deadline, and by the number of looks it allows.
  for (int look = 0; look < 10000; ++look) {
    // Each look reads the whole output again, so matches from the look before must go or they
    // would be counted twice.
    found.clear();
    for (const std::string& line : ErrorLines()) {
      if (wanted(line)) found.push_back(line);
    }
    // The deadline is tested after the search, so even a timeout of zero gets one look, and a late
    // return still carries the matches found.
    if (found.size() >= count || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return found;
}

}  // namespace zv::test
