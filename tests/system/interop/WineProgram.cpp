/*
 * Starts a private copy of a Windows program under Wine and keeps its process, address line and
 * port for a test. The constructor does all the starting and returns at the first step that fails,
 * leaving the line empty and the port 0. The other methods hand over to the child process if one
 * was made.
 */
#include "tests/system/interop/WineProgram.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"

namespace zv::test {
namespace {

// The C runtime writes standard output in text mode: each line ends in CR LF.
std::string WithoutCarriageReturn(std::string line) {
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace

WineProgram::WineProgram(const WineSetup& wine, Window window, std::uint16_t port,
                         const std::vector<std::string>& options) {
  if (directory_.Path().empty()) return;
  // The folder's name is unique on the machine; lowercase, since Windows ignores the case of
  // file names.
  imageName_ = directory_.Path().filename().string() + ".exe";
  std::transform(imageName_.begin(), imageName_.end(), imageName_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::filesystem::path copy = directory_.Path() / imageName_;
  std::error_code error;
  // With an error code, a failed copy gives false instead of throwing; process_ then stays null,
  // which Running, WaitForExit and Stop check for.
  if (!std::filesystem::copy_file(wine.program, copy, error)) return;

  std::vector<std::string> argv{wine.loader, copy.string()};
  if (window == Window::None) argv.emplace_back("--headless");
  argv.insert(argv.end(), {"--port", std::to_string(port)});
  argv.insert(argv.end(), options.begin(), options.end());
  process_ = std::make_unique<ChildProcess>(
      ChildProcess::Setup{.argv = argv, .environment = ChildEnvironment().Entries()});
  if (!process_->Started()) return;
  // The predicate strips only its own copy of the text, so the returned line is stripped again
  // before it is kept and parsed.
  const std::optional<std::string> line = process_->WaitForLine(
      [](const std::string& text) {
        return PortOfAddressLine(WithoutCarriageReturn(text)).has_value();
      },
      kStartTimeout);
  if (!line) return;
  line_ = WithoutCarriageReturn(*line);
  port_ = PortOfAddressLine(line_).value_or(0);
}

// The body runs before any member is destroyed, so process_ and directory_ still exist while the
// program is ended.
WineProgram::~WineProgram() { Stop(SIGTERM, kEventTimeout); }

std::string WineProgram::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

bool WineProgram::Running() { return process_ && process_->Running(); }

std::optional<int> WineProgram::WaitForExit(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  return process_->WaitForExit(timeout);
}

std::optional<int> WineProgram::Stop(int signal, std::chrono::milliseconds grace) {
  if (!process_) return std::nullopt;
  return process_->Stop(signal, grace);
}

}  // namespace zv::test
