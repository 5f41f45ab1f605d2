// The users of a password file (--auth-file), and the check of an HTTP Basic Authorization
// header value against them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Error.h"

namespace zv {

class Credentials {
 public:
  // Loads and checks FILE. On failure, the problem says why in one line that starts with the
  // file name (e.g. "users.txt line 3: ..."). The file must be private to its
  // owner (chmod 600), at most kCredentialFileMaxBytes, and hold "user:hash" lines (see
  // auth/CredentialFile.h).
  static Result<Credentials> Load(const std::string& path);

  // The same from the file's text, `name` standing for the file in problems.
  static Result<Credentials> FromText(std::string_view text, std::string_view name);

  // True when `authorization` (an Authorization header's value) names a user of the file
  // with that user's password. Costs one crypt hash, about as long for a user that is not in
  // the file as for one that is, so that the time taken does not tell which users exist.
  // Safe to call from many threads at once on one object.
  bool Accept(std::string_view authorization) const;

  // What the file's check found worth telling but not refusing, one line each naming the file
  // and line (see CredentialFile::Warnings), for the caller to print.
  [[nodiscard]] const std::vector<std::string>& Warnings() const { return warnings_; }

  // How many users the file named.
  [[nodiscard]] std::size_t UserCount() const { return hashOfUser_.size(); }

 private:
  Credentials() = default;

  std::unordered_map<std::string, std::string> hashOfUser_;
  // A hash of the first user's method, cost and salt, of a phrase no client is told: unknown
  // users are checked against it, then refused.
  std::string decoyHash_;
  std::vector<std::string> warnings_;
};

}  // namespace zv
