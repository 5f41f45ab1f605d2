#include "auth/PrivateTextFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "auth/ReadOnlyFile.h"

namespace zv {
namespace {

// The permission bits as chmod takes them, e.g. "0644".
std::string OctalMode(mode_t permissions) {
  std::string text(4, '0');
  for (int digit = 3; digit >= 0; --digit) {
    text[static_cast<std::size_t>(digit)] = static_cast<char>('0' + (permissions & 07));
    permissions >>= 3;
  }
  return text;
}

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = 1024 * 1024;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// How the mode bits of group and others open the file to them, the worst first.
std::string_view AccessOfOthers(mode_t others) {
  if ((others & (S_IRGRP | S_IROTH)) != 0) return "readable";
  if ((others & (S_IWGRP | S_IWOTH)) != 0) return "writable";
  return "executable";
}

}  // namespace

Result<std::string> ReadPrivateTextFile(const std::string& path, std::size_t maxBytes) {
  const SysResult<FileDescriptor> file = OpenReadOnly(path);
  if (!file.ok()) {
    return Problem{path + ": cannot open it: " + SysStatus{file.error}.Message()};
  }
  const SysResult<FileFacts> facts = ExamineFile(file.value);
  if (!facts.ok()) {
    return Problem{path + ": cannot examine it: " + SysStatus{facts.error}.Message()};
  }
  if (!facts.value.regular) {
    return Problem{path + " is not a regular file"};
  }
  const mode_t others = facts.value.permissions & (S_IRWXG | S_IRWXO);
  if (others != 0) {
    return Problem{path + " is " + std::string(AccessOfOthers(others)) + " by other users (mode " +
                   OctalMode(facts.value.permissions) + "); make it private with: chmod 600 " +
                   path};
  }
  if (facts.value.sizeBytes > maxBytes) {
    return Problem{path + " is larger than " + SizeText(maxBytes)};
  }
  SysResult<std::string> text = ReadAtMost(file.value, maxBytes);
  if (text.error == EFBIG) {
    return Problem{path + " is larger than " + SizeText(maxBytes)};
  }
  if (!text.ok()) {
    return Problem{path + ": cannot read it: " + SysStatus{text.error}.Message()};
  }
  return std::move(text.value);
}

}  // namespace zv
