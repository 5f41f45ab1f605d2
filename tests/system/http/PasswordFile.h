// A password file such as an administrator makes for --auth-file: one user, hashed by
// htpasswd with bcrypt, private to its owner (mode 0600).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zv::test {

// The user and password that the tests' password files accept.
inline constexpr std::string_view kUser = "user";
inline constexpr std::string_view kPassword = "pass";

struct PasswordFile {
  std::filesystem::path path;  // empty if it could not be made
  std::string problem;         // why not
};

// Makes `directory`/passwords for kUser and kPassword with `htpasswd -nbB`.
PasswordFile MakePasswordFile(const std::filesystem::path& directory);

}  // namespace zv::test
