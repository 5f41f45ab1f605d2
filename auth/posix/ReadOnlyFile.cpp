#include "auth/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zv {

SysResult<FileDescriptor> OpenReadOnly(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {FileDescriptor{}, errno};
  return {FileDescriptor{fd}, 0};
}

SysResult<FileFacts> ExamineFile(const FileDescriptor& file) {
  struct stat facts {};
  if (::fstat(file.Get(), &facts) != 0) return {{}, errno};
  FileFacts result;
  result.regular = S_ISREG(facts.st_mode);
  result.permissions = facts.st_mode & 07777;
  result.sizeBytes = facts.st_size > 0 ? static_cast<std::size_t>(facts.st_size) : 0;
  return {result, 0};
}

SysResult<std::string> ReadAtMost(const FileDescriptor& file, std::size_t maxBytes) {
  // The size fstat gave may be out of date by now, so the read itself enforces the cap: it asks
  // for one byte more than allowed, and getting it means the file is too large.
  std::string text;
  std::size_t length = 0;
  constexpr std::size_t kChunkBytes = 64 * 1024;
  for (;;) {
    const std::size_t want = std::min(kChunkBytes, maxBytes + 1 - length);
    text.resize(length + want);
    const ssize_t got = ::read(file.Get(), text.data() + length, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {{}, errno};
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
    if (length > maxBytes) return {{}, EFBIG};
  }
  text.resize(length);
  return {std::move(text), 0};
}

}  // namespace zv
