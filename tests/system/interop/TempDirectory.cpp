#include "tests/system/interop/TempDirectory.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace zv::test {

TempDirectory::TempDirectory() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / "zv-interop-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  // A client killed at its time-out may leave files behind; they go too, and a failure to
  // remove them must not end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zv::test
