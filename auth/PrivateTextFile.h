// Reading a file that holds secrets (password hashes): only its owner may read or change it.
#pragma once

#include <cstddef>
#include <string>

#include "core/Error.h"

namespace zv {

// The whole text of the file at `path`, or the problem, in one line that starts with `path`, when
// it cannot be opened or read, is not a regular file, holds more than `maxBytes`, or may be read or
// written by anyone but its owner (any of the mode bits 077). The mode is that of the file opened,
// so it cannot be swapped for another between check and read.
Result<std::string> ReadPrivateTextFile(const std::string& path, std::size_t maxBytes);

}  // namespace zv
