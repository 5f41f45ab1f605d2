// Thin wrappers over the system's crypt(3) (libxcrypt): hashing a passphrase the way a stored
// hash names, and asking whether a stored hash is of a method the library knows.
#pragma once

#include <string>
#include <string_view>

#include "core/Error.h"

namespace zv {

// Hashes `phrase` with the method, cost and salt that `setting` names; `setting` may be a whole
// stored hash, whose own hash part is then ignored. Safe to call from many threads at once: each
// call has its own scratch memory (about 32 KiB, on the heap), wiped before it is freed.
// Fails with EINVAL for a setting the library refuses or a phrase holding a NUL byte (crypt
// would see only the text before it), and ERANGE for a phrase or setting that is too long.
SysResult<std::string> CryptHash(std::string_view phrase, std::string_view setting);

// What the library makes of a stored hash's method and parameters (crypt_checksalt). It does not
// hash anything, so it says nothing of the hash part's length.
enum class HashSettingKind {
  Usable,    // a method the library hashes with, at a cost it finds fitting
  Legacy,    // a method it still hashes with but would not make new hashes in
  TooCheap,  // a method it hashes with, at a cost below what it recommends
  Invalid,   // not a setting of any method it knows
  Disabled,  // a method known but left out of this build of the library
};
HashSettingKind CheckHashSetting(const std::string& setting);

// Passes where this build can check password hashes; otherwise the problem says why, to be told
// instead of reading a password file.
Status PasswordHashesAvailable();

}  // namespace zv
