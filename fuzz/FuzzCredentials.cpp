#include "fuzz/FuzzCredentials.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "auth/Credentials.h"

namespace zv {
namespace {

// "pass" hashed by crypt(3) with SHA-256 and few rounds, so that each check costs little.
constexpr std::string_view kPasswordFile =
    "user:$5$rounds=1000$zvfuzzsalt$yffbgER1sj4xLn5LRIJ9fHZkWlucOkQVJvOzcAPaCQD\n";

bool WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Result<std::shared_ptr<const Credentials>> LoadFuzzCredentials() {
  std::string path = (std::filesystem::temp_directory_path() / "zv-fuzz-users-XXXXXX").string();
  // mkstemp makes the file readable by its owner only, as a password file must be.
  const int descriptor = ::mkstemp(path.data());
  if (descriptor < 0) return Problem{"cannot make a temporary password file"};
  const bool written = WriteAll(descriptor, kPasswordFile);
  ::close(descriptor);
  Result<Credentials> loaded =
      written ? Credentials::Load(path) : Result<Credentials>(Problem{path + ": cannot write"});
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!loaded.ok()) return Problem{loaded.problem()};
  return std::make_shared<const Credentials>(std::move(loaded.value()));
}

}  // namespace zv
