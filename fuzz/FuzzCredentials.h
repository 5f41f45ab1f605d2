// Credentials for the fuzz checks, loaded the way the program loads --auth-file: one user,
// "user", with the password "pass", so that "Basic dXNlcjpwYXNz" is accepted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zv {

class Credentials;

inline constexpr std::string_view kFuzzAuthorization = "Basic dXNlcjpwYXNz";

// Writes the password file to a private temporary file, loads it and removes it. Nothing, and
// `problem` says why, when that fails.
std::shared_ptr<const Credentials> LoadFuzzCredentials(std::string& problem);

}  // namespace zv
