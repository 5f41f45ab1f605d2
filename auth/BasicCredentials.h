// The user name and password that an HTTP Authorization header value of the Basic scheme
// carries: "Basic " and the base64 of "user:password".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv {

struct BasicCredentials {
  std::string user;
  std::string password;

  // Reads a header value: the scheme name "Basic" in any case, one or more spaces, then one
  // strictly decoded base64 token (surrounding spaces and tabs, which HTTP does not count as
  // part of a value, are allowed). The decoded text splits at its first ':', so a password may
  // hold ':' but a user name cannot. Nothing when the value is of another scheme, is malformed,
  // or holds no ':'.
  static std::optional<BasicCredentials> Parse(std::string_view authorization);
};

}  // namespace zv
