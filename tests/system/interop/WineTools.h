// The Wine that runs the Windows program under test, as the Windows build's test run prepares it
// (scripts/test-windows.sh): its 64-bit loader, and the prefix, display and debug settings in
// the environment, which every Windows program started from here inherits.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

struct WineSetup {
  std::string loader;             // Wine's 64-bit loader, e.g. /usr/lib/wine/wine64
  std::filesystem::path program;  // zembroview.exe
};

// The loader and the program named by ZV_WINE_LOADER and ZV_WINDOWS_PROGRAM, which the Windows
// build's test sets. Nothing, with what is wrong in `problem`, if either names no file or
// WINEPREFIX is not set.
std::optional<WineSetup> WineSetupFromEnvironment(std::string& problem);

// Runs one of Wine's own programs (taskkill, winedbg) with `arguments` to its end, for at most
// ten seconds.
ProcessResult RunWineTool(const WineSetup& wine, const std::vector<std::string>& arguments);

// Whether the wineserver has a running process whose file is named `imageName`, from winedbg's
// list of processes; nothing if the list could not be had.
std::optional<bool> WineListsProcess(const WineSetup& wine, const std::string& imageName);

// Whether any process of the system has `text` in its command line: Wine shows a Windows
// program's own path there.
bool SystemRunsCommandWith(const std::string& text);

}  // namespace zv::test
