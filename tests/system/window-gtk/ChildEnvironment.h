// The environment a test hands to a program it starts: a copy of its own, with some variables
// set or removed.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

class ChildEnvironment {
 public:
  // Starts from this process's environment.
  ChildEnvironment();

  void Set(std::string_view name, std::string_view value);
  void Unset(std::string_view name);
  [[nodiscard]] std::string Get(std::string_view name) const;

  // "NAME=value" entries, as ChildProcess takes them.
  [[nodiscard]] std::vector<std::string> Entries() const;

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace zv::test
