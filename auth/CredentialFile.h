// The text of a password file read into its users: one "user:hash" line each, the hash made by
// crypt(3) (openssl passwd -6 or -5, htpasswd -B, mkpasswd -m yescrypt, ...).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.h"
#include "core/Error.h"

namespace zv {

struct CredentialEntry {
  std::string user;
  std::string hash;
  int line = 0;  // counted from 1
};

class CredentialFile {
 public:
  // Reads `text`, the contents of the file called `name`. Blank lines and lines that start with
  // '#' are skipped, and lines may end in CR LF. On failure the problem
  // says why in one line that starts with `name` and names the line at fault, e.g.
  // "users.txt line 3: the user name is empty". Problems never quote a password or hash field.
  // What is worth telling but not refusing (a hash whose check takes longer than `slowCheck`, a
  // weak method) is kept in Warnings(), each naming its line the same way.
  static Result<CredentialFile> Parse(std::string_view text, std::string_view name,
                                      std::chrono::milliseconds slowCheck = kSlowHashCheck);

  // The users in the order of their lines; at least one, each name distinct.
  [[nodiscard]] const std::vector<CredentialEntry>& Entries() const { return entries_; }
  // Warnings in the order of their lines, e.g. "users.txt line 4: a check of this hash ...".
  [[nodiscard]] const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  std::vector<CredentialEntry> entries_;
  std::vector<std::string> warnings_;
};

}  // namespace zv
