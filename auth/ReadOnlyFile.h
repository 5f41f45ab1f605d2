// Thin wrappers over opening, examining and reading a file, each returning the errno it met.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "auth/AccessEntry.h"
#include "core/Error.h"
#include "net/FileDescriptor.h"

namespace zv {

// Opens `path` for reading, closed on exec. It does not wait for a writer when the path names
// a FIFO, so that a wrong path cannot hang the caller; reads from a regular file still block.
SysResult<FileDescriptor> OpenReadOnly(const std::string& path);

// What fstat, and the file's access list where the system has one, say of an open file.
struct FileFacts {
  bool regular = false;
  mode_t permissions = 0;  // the permission bits only (st_mode & 07777)
  std::size_t sizeBytes = 0;
  // The file's access list when it has one beyond its mode (setfacl), all its entries; empty
  // when the mode says everything.
  std::vector<AccessEntry> accessList;
};
SysResult<FileFacts> ExamineFile(const FileDescriptor& file);

// Reads the file from its current position to its end. Fails with EFBIG, having read no more
// than one byte past it, when the file holds more than `maxBytes`. Interrupted reads are resumed.
SysResult<std::string> ReadAtMost(const FileDescriptor& file, std::size_t maxBytes);

}  // namespace zv
