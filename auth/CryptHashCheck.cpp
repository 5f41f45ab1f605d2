#include "auth/CryptHashCheck.h"

#include <string_view>

#include "auth/PasswordHash.h"

namespace zv {
namespace {

constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";

// crypt's output is printable ASCII without spaces or any of these; a field with anything else
// cannot be one of its hashes.
bool InCryptAlphabet(char c) {
  constexpr std::string_view kNever = ":;*!\\";
  return c > ' ' && c < 0x7F && kNever.find(c) == std::string_view::npos;
}

std::string_view TailAfterLastDollar(std::string_view hash) {
  return hash.substr(hash.rfind('$') + 1);
}

}  // namespace

Status CryptHashCheck::Check(const std::string& field) {
  if (field.empty()) return Problem{"the password hash is empty; " + std::string(kAdvice)};
  // Apache's own MD5 is htpasswd's default, so it is the likeliest mistake; crypt lacks it.
  if (field.starts_with("$apr1$"))
    return Problem{
        "the hash is Apache's MD5 ($apr1$), which this system's crypt does not support; " +
        std::string(kAdvice)};
  // Older crypt hashes (DES) have no '$' and look like any word: a clear-text password would
  // pass for one, so they are not accepted.
  const std::size_t methodEnd = field.find('$', 1);
  if (field.front() != '$' || methodEnd == std::string::npos || methodEnd == 1)
    return Problem{
        "the password field is not a crypt hash (clear-text passwords are not accepted); " +
        std::string(kAdvice)};
  for (const char c : field)
    if (!InCryptAlphabet(c))
      return Problem{"the password hash holds a character that no crypt hash has; " +
                     std::string(kAdvice)};
  const HashSettingKind kind = CheckHashSetting(field);
  if (kind == HashSettingKind::Disabled || kind == HashSettingKind::Invalid)
    return Problem{"the password hash is not of a method this system's crypt supports; " +
                   std::string(kAdvice)};

  const std::string_view method = std::string_view(field).substr(1, methodEnd - 1);
  const std::string_view tail = TailAfterLastDollar(field);
  if (const auto known = tailLengths_.find(method); known != tailLengths_.end()) {
    if (tail.size() != known->second)
      return Problem{"the password hash has the wrong length for its method; " +
                     std::string(kAdvice)};
    return {};
  }
  // Any phrase will do: its hash has the stored hash's setting and length when that is whole.
  const SysResult<std::string> probe = CryptHash("probe", field);
  const std::string_view setting = std::string_view(field).substr(0, field.size() - tail.size());
  if (!probe.ok() || probe.value.size() != field.size() || !probe.value.starts_with(setting))
    return Problem{"the password hash is not well formed for its method; " + std::string(kAdvice)};
  tailLengths_.emplace(method, tail.size());
  return {};
}

}  // namespace zv
