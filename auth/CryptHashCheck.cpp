#include "auth/CryptHashCheck.h"

#include <string_view>

#include "auth/HashSetting.h"
#include "auth/PasswordHash.h"

namespace zv {
namespace {

constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";

Problem Refusal(std::string_view why) {
  return Problem{std::string(why) + "; " + std::string(kAdvice)};
}

}  // namespace

Status CryptHashCheck::Check(const std::string& field, std::vector<std::string>& warnings) {
  const Result<HashSetting> read = HashSetting::Parse(field);
  if (!read.ok()) return Problem{std::string(read.problem())};
  const HashSetting& setting = read.value();
  const HashSettingKind kind = CheckHashSetting(field);
  if (kind == HashSettingKind::Disabled || kind == HashSettingKind::Invalid)
    return Refusal("the password hash is not of a method this system's crypt supports");

  const std::string_view tail = std::string_view(field).substr(field.rfind('$') + 1);
  // Once a hash of the method has been checked in full, another of a different length is one
  // cut short or run on.
  if (checkedMethods_.contains(setting.Method()) && tail.size() != setting.TailLength())
    return Refusal("the password hash has the wrong length for its method");
  if (!setting.TailWellFormed(tail))
    return Refusal("the password hash is not well formed for its method");

  if (!timedCosts_.contains(setting.CostKey())) {
    // Any phrase will do: its hash has the stored hash's setting and length when that is whole.
    const auto start = std::chrono::steady_clock::now();
    const SysResult<std::string> probe = CryptHash("probe", field);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const std::string_view stored = std::string_view(field).substr(0, field.size() - tail.size());
    if (!probe.ok() || probe.value.size() != field.size() || !probe.value.starts_with(stored))
      return Refusal("the password hash is not well formed for its method");
    timedCosts_.emplace(setting.CostKey());
    checkedMethods_.emplace(setting.Method());
    if (took > slowCheck_) {
      warnings.push_back("a check of this " + setting.Name() + " hash takes " +
                         std::to_string(took.count()) +
                         " ms, which every request with credentials waits; make it with a lower "
                         "cost, as htpasswd -B and openssl passwd -6 do by default");
    }
  }
  if (setting.Strength() == HashStrength::Weak)
    warnings.push_back("the hash is " + setting.Name() + ", which is weak; " +
                       std::string(kAdvice));
  return {};
}

}  // namespace zv
