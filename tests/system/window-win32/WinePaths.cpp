/*
 * Converts a Unix path through a function looked up in kernel32 at run time, and falls back to a
 * plain UTF-16 conversion when there is none or it fails.
 */
#include "tests/system/window-win32/WinePaths.h"

#include "core/Utf16.h"
#include "core/win32/Windows.h"

namespace zv::test {
namespace {

// Wine's export, whose result is allocated on the process heap.
using DosFileNameFunction = wchar_t* (*)(const char*);

DosFileNameFunction WineDosFileName() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<DosFileNameFunction>(
      reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_dos_file_name")));
}

}  // namespace

std::wstring WindowsPathOf(const std::string& path) {
  const DosFileNameFunction convert = WineDosFileName();
  if (!path.starts_with('/') || convert == nullptr) return ToUtf16(path);
  wchar_t* converted = convert(path.c_str());
  if (converted == nullptr) return ToUtf16(path);
  // Copied before the buffer goes back to the process heap, as the result must outlive it.
  std::wstring result(converted);
  ::HeapFree(::GetProcessHeap(), 0, converted);
  return result;
}

}  // namespace zv::test
