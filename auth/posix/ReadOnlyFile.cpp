#include "auth/ReadOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace zv {
namespace {

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = count; i > 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}

// Linux keeps a file's access list in this attribute: a version of 4 bytes (2), then 8 bytes an
// entry, a tag and permissions of 16 bits and an id of 32, all little-endian.
SysResult<std::vector<AccessEntry>> ParseAccessList(const std::string& bytes) {
  constexpr std::uint32_t kVersion = 2;
  constexpr std::size_t kHeaderBytes = 4;
  constexpr std::size_t kEntryBytes = 8;
  if (bytes.size() < kHeaderBytes || (bytes.size() - kHeaderBytes) % kEntryBytes != 0 ||
      LittleEndian(bytes, 0, 4) != kVersion)
    return {{}, EINVAL};
  std::vector<AccessEntry> entries;
  for (std::size_t at = kHeaderBytes; at < bytes.size(); at += kEntryBytes) {
    AccessEntry entry;
    switch (LittleEndian(bytes, at, 2)) {
      case 0x01:
        entry.tag = AccessTag::Owner;
        break;
      case 0x02:
        entry.tag = AccessTag::User;
        break;
      case 0x04:
        entry.tag = AccessTag::OwningGroup;
        break;
      case 0x08:
        entry.tag = AccessTag::Group;
        break;
      case 0x10:
        entry.tag = AccessTag::Mask;
        break;
      case 0x20:
        entry.tag = AccessTag::Other;
        break;
      default:
        return {{}, EINVAL};
    }
    entry.permissions = LittleEndian(bytes, at + 2, 2) & 07;
    entry.id = LittleEndian(bytes, at + 4, 4);
    entries.push_back(entry);
  }
  return {std::move(entries), 0};
}

// The file's access list, or none when it has none beyond its mode or its file system keeps
// none.
SysResult<std::vector<AccessEntry>> ReadAccessList(int fd) {
  constexpr const char* kAttribute = "system.posix_acl_access";
  // The list may grow between asking its size and reading it; a few tries are plenty.
  constexpr int kTries = 4;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, kAttribute, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return {{}, 0};
      return {{}, errno};
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, kAttribute, bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return ParseAccessList(bytes);
    }
    if (errno == ENODATA) return {{}, 0};
    if (errno != ERANGE) return {{}, errno};
  }
  return {{}, ERANGE};
}

}  // namespace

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
  SysResult<std::vector<AccessEntry>> accessList = ReadAccessList(file.Get());
  if (!accessList.ok()) return {{}, accessList.error};
  result.accessList = std::move(accessList.value);
  return {std::move(result), 0};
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
