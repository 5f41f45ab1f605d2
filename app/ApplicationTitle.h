#pragma once

#include <string>
#include <string_view>

namespace zv {

// The application's title, made from the program file's path: the file name without its
// directory, cut at its first dot, with every character after the first in lower case.
std::string ApplicationTitle(std::string_view programPath);

// The path of the running program's file, or `fallback` if the system does not tell it.
std::string ProgramPath(std::string_view fallback);

}  // namespace zv
