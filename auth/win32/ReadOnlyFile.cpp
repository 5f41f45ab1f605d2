// The password file is not read on Windows yet: the check that it is private to its owner rests
// on POSIX modes, and Windows' access lists need a check of their own. The command line refuses
// --auth-file before any file is opened; should anything else try, opening fails with ENOSYS.
#include "auth/ReadOnlyFile.h"

#include <cerrno>

namespace zv {

SysResult<FileDescriptor> OpenReadOnly(const std::string& /*path*/) {
  return {FileDescriptor{}, ENOSYS};
}

SysResult<FileFacts> ExamineFile(const FileDescriptor& /*file*/) { return {{}, ENOSYS}; }

SysResult<std::string> ReadAtMost(const FileDescriptor& /*file*/, std::size_t /*maxBytes*/) {
  return {{}, ENOSYS};
}

}  // namespace zv
