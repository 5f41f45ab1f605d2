#include "tests/system/interop/WineTools.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zv::test {
namespace {

// Wine's tools start in a fraction of a second in a prepared prefix; a busy machine may take
// several.
constexpr std::chrono::seconds kWineToolTimeout{10};

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before threads
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<WineSetup> WineSetupFromEnvironment(std::string& problem) {
  WineSetup wine{EnvironmentValue("ZV_WINE_LOADER"), EnvironmentValue("ZV_WINDOWS_PROGRAM")};
  std::error_code error;
  if (wine.loader.empty() || ::access(wine.loader.c_str(), X_OK) != 0) {
    problem = "ZV_WINE_LOADER names no program: \"" + wine.loader + "\"";
  } else if (wine.program.empty() || !std::filesystem::is_regular_file(wine.program, error)) {
    problem = "ZV_WINDOWS_PROGRAM names no file: \"" + wine.program.string() + "\"";
  } else if (EnvironmentValue("WINEPREFIX").empty()) {
    problem = "WINEPREFIX is not set";
  } else {
    return wine;
  }
  problem += "; run this test through the Windows build's tests (bash scripts/test-windows.sh)";
  return std::nullopt;
}

ProcessResult RunWineTool(const WineSetup& wine, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{wine.loader};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProcess(argv, kWineToolTimeout);
}

std::optional<bool> WineListsProcess(const WineSetup& wine, const std::string& imageName) {
  // One line per process, with its file name in quotes, under a heading that starts " pid".
  const ProcessResult list = RunWineTool(wine, {"winedbg", "--command", "info proc"});
  if (!list.started || list.timedOut || list.exitCode != 0 ||
      list.out.find(" pid ") == std::string::npos) {
    return std::nullopt;
  }
  // Windows' file names are compared without regard to case.
  std::string quoted(1, '\'');
  quoted += Lowercase(imageName);
  quoted += '\'';
  return Lowercase(list.out).find(quoted) != std::string::npos;
}

bool SystemRunsCommandWith(const std::string& text) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    // The arguments, separated by NULs; a process that ended meanwhile reads as empty.
    std::ifstream in(entry->path() / "cmdline", std::ios::binary);
    const std::string commandLine{std::istreambuf_iterator<char>(in), {}};
    if (commandLine.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace zv::test
