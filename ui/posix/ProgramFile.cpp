/*
 * Reads the program's path from /proc and its arguments from argv.
 */
#include "ui/ProgramFile.h"

#include <unistd.h>

#include <climits>

namespace zv {

std::string ProgramPath(std::string_view fallback) {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // readlink cuts silently: a full buffer may hold a shortened path, so it counts as failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::string(fallback);
  return std::string(path, static_cast<std::size_t>(length));
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 the range below would run backwards.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void UseStartingConsole() {}

}  // namespace zv
