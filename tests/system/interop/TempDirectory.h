// A directory of its own for one test's files, removed with everything in it at the end.
#pragma once

#include <filesystem>

namespace zv::test {

class TempDirectory {
 public:
  // Makes a fresh directory under the system's temporary directory; Path() is empty if that
  // failed.
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zv::test
