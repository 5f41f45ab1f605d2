// Reads a PNG file, such as a browser's screenshot, through Cairo.
#pragma once

#include <filesystem>

#include "tests/support/JpegFile.h"

namespace zv::test {

// The file as RGB with any alpha dropped; `ok` is false, with Cairo's reason in `error`, if it
// cannot be read.
DecodedImage ReadPng(const std::filesystem::path& path);

}  // namespace zv::test
