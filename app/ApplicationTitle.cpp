#include "app/ApplicationTitle.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace zv {

std::string ApplicationTitle(std::string_view programPath) {
  const std::size_t slash = programPath.find_last_of('/');
  std::string_view name =
      slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  if (title.size() > 1) {
    std::transform(title.begin() + 1, title.end(), title.begin() + 1,
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return title;
}

std::string ProgramPath(std::string_view fallback) {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return std::string(fallback);
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace zv
