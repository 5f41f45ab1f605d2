#include "app/CredentialReload.h"

#include <memory>
#include <utility>

#include "auth/Credentials.h"

namespace zv {

std::string ReloadCredentials(LoginGuard& logins, const std::string& path,
                              std::string_view program) {
  Result<Credentials> loaded = Credentials::Load(path);
  if (!loaded.ok()) {
    return std::string(program) + ": SIGHUP: " + loaded.problem() +
           "; keeping the users loaded before";
  }
  const std::size_t users = loaded.value().UserCount();
  logins.Replace(std::make_shared<const Credentials>(std::move(loaded.value())));
  return std::string(program) + ": reloaded " + path + ": " + std::to_string(users) +
         (users == 1 ? " user" : " users");
}

}  // namespace zv
