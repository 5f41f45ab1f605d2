/*
 * Copies the process's environment into a map, where Set and Unset change only the copy, and
 * Entries turns it back into strings for a child.
 */
#include "tests/system/window-gtk/ChildEnvironment.h"

extern char** environ;

namespace zv::test {

ChildEnvironment::ChildEnvironment() {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Only the first '=' splits: "A=b=c" gives A the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // emplace keeps the first of duplicate names.
    variables_.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
}

void ChildEnvironment::Set(std::string_view name, std::string_view value) {
  variables_.insert_or_assign(std::string(name), std::string(value));
}

void ChildEnvironment::Unset(std::string_view name) {
  if (const auto found = variables_.find(name); found != variables_.end()) {
    variables_.erase(found);
  }
}

// An unset variable and an empty one both give "".
std::string ChildEnvironment::Get(std::string_view name) const {
  const auto found = variables_.find(name);
  return found == variables_.end() ? std::string() : found->second;
}

std::vector<std::string> ChildEnvironment::Entries() const {
  std::vector<std::string> entries;
  entries.reserve(variables_.size());
  for (const auto& [name, value] : variables_) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace zv::test
