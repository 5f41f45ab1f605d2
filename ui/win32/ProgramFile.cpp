#include "ui/ProgramFile.h"

// The system's headers after windows.h, which they need.
#include "core/win32/Windows.h"

#include <shellapi.h>

#include <cstdio>

#include "core/Utf16.h"

namespace zv {
namespace {

bool LeadsNowhere(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

// Points a standard stream at the console the process has attached to.
void ReachConsole(std::FILE* stream) {
  if (std::freopen("CONOUT$", "w", stream) != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

std::string ProgramPath(std::string_view fallback) {
  // Paths longer than MAX_PATH exist; the buffer grows until the whole path fits.
  std::wstring path(260, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) break;
    if (length < path.size()) return ToUtf8(std::wstring_view(path.data(), length));
    path.resize(path.size() * 2);
  }
  return std::string(fallback);
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Without the wide command line, the narrow one is still the best there is.
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

void UseStartingConsole() {
  // Decided before attaching: a stream the starter redirected keeps going where it was sent.
  const bool outputNowhere = LeadsNowhere(STD_OUTPUT_HANDLE);
  const bool errorNowhere = LeadsNowhere(STD_ERROR_HANDLE);
  // Attached even when both streams are redirected: Ctrl+C and Ctrl+Break reach only the
  // processes attached to the console they are pressed in.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (outputNowhere) ReachConsole(stdout);
  if (errorNowhere) ReachConsole(stderr);
}

}  // namespace zv
