/*
 * Converts with two system calls each way: the first, given no buffer, returns the length needed,
 * and the second fills a string of that size.
 */
#include "core/Utf16.h"

#include "core/win32/Windows.h"

namespace zv {

std::wstring ToUtf16(std::string_view text) {
  // The system call fails on a zero length, so empty text returns here.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), wide);
  return result;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  // The length is passed explicitly, so the view needs no terminator.
  const int length = static_cast<int>(text.size());
  const int narrow =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), narrow, nullptr, nullptr);
  return result;
}

}  // namespace zv
