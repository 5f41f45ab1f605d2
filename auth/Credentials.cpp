#include "auth/Credentials.h"

#include <utility>

#include "auth/BasicCredentials.h"
#include "auth/ConstantTimeEqual.h"
#include "auth/CredentialFile.h"
#include "auth/PasswordHash.h"
#include "auth/PrivateTextFile.h"
#include "core/Constants.h"

namespace zv {
namespace {

// The phrase of the decoy hash. Knowing it gains nothing: a user that is not in the file is
// refused whatever the comparison says.
constexpr std::string_view kDecoyPhrase = "no user of this name";

}  // namespace

Result<Credentials> Credentials::Load(const std::string& path) {
  const Result<std::string> text = ReadPrivateTextFile(path, kCredentialFileMaxBytes);
  if (!text.ok()) return Problem{text.problem()};
  return FromText(text.value(), path);
}

Result<Credentials> Credentials::FromText(std::string_view text, std::string_view name) {
  const Result<CredentialFile> file = CredentialFile::Parse(text, name);
  if (!file.ok()) return Problem{file.problem()};
  const CredentialEntry& first = file.value().Entries().front();
  SysResult<std::string> decoy = CryptHash(kDecoyPhrase, first.hash);
  if (!decoy.ok()) {
    return Problem{std::string(name) + " line " + std::to_string(first.line) +
                   ": the password hash cannot be used: " + SysStatus{decoy.error}.Message()};
  }
  Credentials credentials;
  credentials.decoyHash_ = std::move(decoy.value);
  credentials.warnings_ = file.value().Warnings();
  for (const CredentialEntry& entry : file.value().Entries())
    credentials.hashOfUser_.emplace(entry.user, entry.hash);
  return credentials;
}

bool Credentials::Accept(std::string_view authorization) const {
  const std::optional<BasicCredentials> given = BasicCredentials::Parse(authorization);
  if (!given) return false;
  const auto user = hashOfUser_.find(given->user);
  const bool known = user != hashOfUser_.end();
  const std::string& stored = known ? user->second : decoyHash_;
  const SysResult<std::string> hash = CryptHash(given->password, stored);
  const bool matches = hash.ok() && ConstantTimeEqual(hash.value, stored);
  return matches && known;
}

}  // namespace zv
