/*
 * Makes a title from the path of the program file: a file named DEMO.tar.gz gives "Demo".
 */
#include "app/ApplicationTitle.h"

#include <algorithm>
#include <cctype>

#include "ui/ProgramFile.h"

namespace zv {

std::string ApplicationTitle(std::string_view programPath) {
  std::string_view name = FileNameOf(programPath);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  // An empty name has no first character to step over.
  if (title.size() > 1) {
    std::transform(title.begin() + 1, title.end(), title.begin() + 1,
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  return title;
}

}  // namespace zv
