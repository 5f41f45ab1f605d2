/*
 * Runs the program as a child process and blocks until it prints a line or the deadline passes,
 * then takes the URL and port from that line.
 */
#include "tests/system/options/HeadlessProgram.h"

#include <optional>

#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {

HeadlessProgram::HeadlessProgram(const std::string& program,
                                 const std::vector<std::string>& options) {
  std::vector<std::string> argv{program, "--headless", "--port", "0"};
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Setup{.argv = argv, .environment = ChildEnvironment().Entries()});
  // Returning early leaves the URL empty and the port 0, which callers must check.
  if (!process_->Started()) return;
  const std::optional<std::string> line = process_->ReadLine(kStartTimeout);
  if (!line) return;
  line_ = *line;
  // Without a URL in it, the line is still kept for failure messages.
  url_ = UrlOfAddressLine(*line).value_or("");
  if (!url_.empty())
    port_ = static_cast<std::uint16_t>(std::stoul(url_.substr(url_.rfind(':') + 1)));
}

}  // namespace zv::test
