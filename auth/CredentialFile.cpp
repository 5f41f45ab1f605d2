#include "auth/CredentialFile.h"

#include <unordered_map>

#include "auth/CryptHashCheck.h"
#include "core/Constants.h"

namespace zv {
namespace {

// A user name is what a client sends before the first ':' of its credentials, so it cannot
// hold ':'; control characters are refused too, since no client can type them.
Status CheckUserName(std::string_view user) {
  if (user.empty()) return Problem{"the user name is empty"};
  if (user.size() > kUserNameMaxBytes)
    return Problem{"the user name is longer than " + std::to_string(kUserNameMaxBytes) + " bytes"};
  for (const char c : user) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Problem{"the user name holds a control character"};
  }
  return {};
}

std::string_view TrimTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

std::string LinePrefix(std::string_view name, int line) {
  return std::string(name) + " line " + std::to_string(line) + ": ";
}

}  // namespace

Result<CredentialFile> CredentialFile::Parse(std::string_view text, std::string_view name,
                                             std::chrono::milliseconds slowCheck) {
  CredentialFile file;
  CryptHashCheck hashes(slowCheck);
  std::unordered_map<std::string_view, int> lineOfUser;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    // No crypt hash ends in a space, a tab or CR, so trailing ones are an editor's, not the
    // hash's.
    const std::string_view line = TrimTrailingBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return Problem{LinePrefix(name, lineNumber) +
                     "no ':' between the user name and the password hash"};
    }
    const std::string_view user = line.substr(0, colon);
    if (const Status userName = CheckUserName(user); !userName.ok()) {
      return Problem{LinePrefix(name, lineNumber) + userName.problem()};
    }
    const auto [earlier, added] = lineOfUser.emplace(user, lineNumber);
    if (!added) {
      return Problem{LinePrefix(name, lineNumber) + "the user \"" + std::string(user) +
                     "\" is already given on line " + std::to_string(earlier->second)};
    }
    std::string hash(line.substr(colon + 1));
    std::vector<std::string> warnings;
    if (const Status checked = hashes.Check(hash, warnings); !checked.ok()) {
      return Problem{LinePrefix(name, lineNumber) + checked.problem()};
    }
    for (const std::string& warning : warnings)
      file.warnings_.push_back(LinePrefix(name, lineNumber) + warning);
    file.entries_.push_back({std::string(user), std::move(hash), lineNumber});
  }
  if (file.entries_.empty()) {
    return Problem{std::string(name) + ": no user in the file (lines of the form user:hash)"};
  }
  return file;
}

}  // namespace zv
