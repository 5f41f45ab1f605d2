/*
 * Loading comes first and the swap last, so a file that cannot be used returns early with `logins`
 * untouched.
 */
#include "app/CredentialReload.h"

#include <memory>
#include <utility>

#include "auth/Credentials.h"

namespace zv {

std::vector<std::string> ReloadCredentials(LoginGuard& logins, const std::string& path,
                                           std::string_view program) {
  Result<Credentials> loaded = Credentials::Load(path);
  if (!loaded.ok()) {
    return {std::string(program) + ": SIGHUP: " + loaded.problem() +
            "; keeping the users loaded before"};
  }
  std::vector<std::string> lines;
  for (const std::string& warning : loaded.value().Warnings()) {
    lines.push_back(std::string(program) + ": " + warning);
  }
  // Counted before the move below, after which `loaded` no longer reliably holds the users. One
  // user gives "1 user"; 0 or 2 take the plural.
  const std::size_t users = loaded.value().UserCount();
  logins.Replace(std::make_shared<const Credentials>(std::move(loaded.value())));
  lines.push_back(std::string(program) + ": reloaded " + path + ": " + std::to_string(users) +
                  (users == 1 ? " user" : " users"));
  return lines;
}

}  // namespace zv
