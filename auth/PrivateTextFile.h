// Reading a file that holds secrets (password hashes): only its owner may read or change it, and
// users its access list names may read it.
#pragma once

#include <cstddef>
#include <string>

#include "core/Error.h"

namespace zv {

// The whole text of the file at `path`, or the problem, in one line that starts with `path`, when
// it cannot be opened or read, is not a regular file, holds more than `maxBytes`, or may be read or
// written by anyone but its owner (any of the mode bits 077). A file with an access list
// (setfacl) may also be read, and only read, by the users the list names, and by no group. The
// mode and list are those of the file opened, so it cannot be swapped for another between check
// and read.
Result<std::string> ReadPrivateTextFile(const std::string& path, std::size_t maxBytes);

}  // namespace zv
