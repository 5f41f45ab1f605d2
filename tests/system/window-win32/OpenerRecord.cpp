#include "tests/system/window-win32/OpenerRecord.h"

#include <cwctype>

#include "core/win32/Windows.h"
#include "tests/system/window-win32/KernelHandle.h"
#include "tests/system/window-win32/Polling.h"
#include "tests/system/window-win32/WinePaths.h"

namespace zv::test {
namespace {

// The whole of a file, read until its end, as files of /proc must be (their size says 0).
std::string Contents(const std::wstring& path) {
  const KernelHandle file = OwnHandle(::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, 0, nullptr));
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (file.Valid() && ::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
    text.append(buffer, read);
  }
  return text;
}

// Whether a process's command line is Wine's winebrowser (before and after it forks the opener)
// or the stand-in opener.
bool IsOpenerRun(const std::string& commandLine) {
  return commandLine.find("winebrowser") != std::string::npos ||
         commandLine.find("xdg-open") != std::string::npos;
}

bool OpenerRunning() {
  const std::wstring proc = WindowsPathOf("/proc");
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW((proc + L"\\*").c_str(), &found);
  // Without /proc, outside Wine, whether one runs cannot be known.
  if (search == INVALID_HANDLE_VALUE) return true;
  bool running = false;
  do {
    if (std::iswdigit(found.cFileName[0]) != 0) {
      running |= IsOpenerRun(Contents(proc + L"\\" + found.cFileName + L"\\cmdline"));
    }
  } while (!running && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return running;
}

}  // namespace

OpenerRecord::OpenerRecord() {
  wchar_t temporary[MAX_PATH + 1] = {};
  wchar_t reserved[MAX_PATH + 1] = {};
  // The system makes a file of a name no other file has; the folder is named after it, and the
  // file kept until the folder goes, so that no other record can take that name.
  if (::GetTempPathW(MAX_PATH + 1, temporary) == 0 ||
      ::GetTempFileNameW(temporary, L"zvo", 0, reserved) == 0) {
    return;
  }
  reserved_ = reserved;
  const std::wstring folder = reserved_ + L".d";
  if (::CreateDirectoryW(folder.c_str(), nullptr)) folder_ = folder;
}

OpenerRecord::~OpenerRecord() {
  if (!folder_.empty()) {
    ::DeleteFileW(RecordPath().c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }
  if (!reserved_.empty()) ::DeleteFileW(reserved_.c_str());
}

std::vector<std::string> OpenerRecord::Runs() const {
  const std::string text = Contents(RecordPath());
  std::vector<std::string> runs;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    // A line still being written counts once it is whole.
    if (end == std::string::npos) break;
    runs.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return runs;
}

bool OpenerRecord::WaitUntilIdle(std::chrono::milliseconds timeout) const {
  return WaitUntil([] { return !OpenerRunning(); }, timeout);
}

}  // namespace zv::test
