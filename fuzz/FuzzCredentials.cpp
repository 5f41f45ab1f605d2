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

std::shared_ptr<const Credentials> LoadFuzzCredentials(std::string& problem) {
  std::string path = (std::filesystem::temp_directory_path() / "zv-fuzz-users-XXXXXX").string();
  // mkstemp makes the file readable by its owner only, as a password file must be.
  const int descriptor = ::mkstemp(path.data());
  if (descriptor < 0) {
    problem = "cannot make a temporary password file";
    return nullptr;
  }
  const bool written = WriteAll(descriptor, kPasswordFile);
  ::close(descriptor);
  std::optional<Credentials> loaded;
  if (written) {
    loaded = Credentials::Load(path, problem);
  } else {
    problem = path + ": cannot write";
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!loaded) return nullptr;
  return std::make_shared<const Credentials>(*loaded);
}

}  // namespace zv
