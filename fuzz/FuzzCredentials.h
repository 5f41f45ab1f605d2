// Credentials for the fuzz checks, loaded the way the program loads --auth-file: one user,
// "user", with the password "pass", so that "Basic dXNlcjpwYXNz" is accepted.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace zv {

class Credentials;

inline constexpr std::string_view kFuzzAuthorization = "Basic dXNlcjpwYXNz";

// Writes the password file to a private temporary file, loads it and removes it; or the problem
// that kept it from being loaded.
Result<std::shared_ptr<const Credentials>> LoadFuzzCredentials();

}  // namespace zv
