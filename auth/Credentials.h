// LOCAL STUB until the auth branch lands (not committed).
#pragma once
#include <optional>
#include <string>
#include <string_view>
namespace zv {
class Credentials {
 public:
  static std::optional<Credentials> Load(const std::string& path, std::string& problem) {
    if (path.empty()) { problem = path + ": empty"; return std::nullopt; }
    return Credentials{};
  }
  bool Accept(std::string_view authorization) const { return authorization == "Basic dXNlcjpwYXNz"; }
};
}
