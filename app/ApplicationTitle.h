#pragma once

#include <string>
#include <string_view>

namespace zv {

// The application's title, made from the program file's path: the file name without its
// directory, cut at its first dot, with every character after the first in lower case.
std::string ApplicationTitle(std::string_view programPath);

}  // namespace zv
