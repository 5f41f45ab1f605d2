#include "auth/PasswordHash.h"

#include <crypt.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zv {
namespace {

// The scratch memory of one hash. It holds the passphrase while the hash is made, so it is
// wiped, in a way the compiler may not remove, before it goes back to the heap.
struct CryptScratch {
  crypt_data data{};
  CryptScratch() = default;
  ~CryptScratch() { ::explicit_bzero(&data, sizeof data); }
  CryptScratch(const CryptScratch&) = delete;
  CryptScratch& operator=(const CryptScratch&) = delete;
};

}  // namespace

SysResult<std::string> CryptHash(std::string_view phrase, std::string_view setting) {
  if (phrase.find('\0') != std::string_view::npos || setting.find('\0') != std::string_view::npos)
    return {{}, EINVAL};
  // One byte of each field is kept for the terminating NUL.
  if (phrase.size() >= CRYPT_MAX_PASSPHRASE_SIZE || setting.size() >= CRYPT_OUTPUT_SIZE)
    return {{}, ERANGE};
  // crypt_rn wants the whole object zeroed before its first use; make_unique value-initialises.
  const auto scratch = std::make_unique<CryptScratch>();
  crypt_data& data = scratch->data;
  // The phrase and setting are copied into the object's own fields, which crypt_rn allows, so
  // that they need no terminated copies elsewhere.
  std::memcpy(data.input, phrase.data(), phrase.size());
  std::memcpy(data.setting, setting.data(), setting.size());
  errno = 0;
  const char* hash = ::crypt_rn(data.input, data.setting, &data, static_cast<int>(sizeof data));
  if (hash == nullptr) return {{}, errno != 0 ? errno : EINVAL};
  return {std::string(hash), 0};
}

HashSettingKind CheckHashSetting(const std::string& setting) {
  switch (::crypt_checksalt(setting.c_str())) {
    case CRYPT_SALT_OK:
      return HashSettingKind::Usable;
    case CRYPT_SALT_METHOD_LEGACY:
      return HashSettingKind::Legacy;
    case CRYPT_SALT_TOO_CHEAP:
      return HashSettingKind::TooCheap;
    case CRYPT_SALT_METHOD_DISABLED:
      return HashSettingKind::Disabled;
    default:
      return HashSettingKind::Invalid;
  }
}

Status PasswordHashesAvailable() { return {}; }

}  // namespace zv
