// The password file read again while the program runs (SIGHUP): the users it names replace
// those of the checks, or, when it cannot be used, the users loaded before stay.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/LoginGuard.h"

namespace zv {

// Loads `path` as --auth-file is loaded at start and, if it can be used, makes `logins` check
// against its users from now on. Returns the lines that tell what happened, for standard error:
// the file's warnings as at start, then "PROGRAM: reloaded FILE: N users"; or the one line
// "PROGRAM: SIGHUP: PROBLEM; keeping the users loaded before", the problem naming the file and,
// where it has one, the line at fault.
std::vector<std::string> ReloadCredentials(LoginGuard& logins, const std::string& path,
                                           std::string_view program);

}  // namespace zv
