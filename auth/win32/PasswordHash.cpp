// Windows has no crypt(3); until the Windows build carries one, every hash is refused, so that
// a password file is never taken to hold hashes this system cannot check.
#include "auth/PasswordHash.h"

#include <cerrno>

namespace zv {

SysResult<std::string> CryptHash(std::string_view /*phrase*/, std::string_view /*setting*/) {
  return {{}, ENOSYS};
}

HashSettingKind CheckHashSetting(const std::string& /*setting*/) {
  return HashSettingKind::Disabled;
}

Status PasswordHashesAvailable() {
  return Problem{"the Windows build has no crypt(3) to check its hashes"};
}

}  // namespace zv
