#include "tests/system/http/PasswordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "net/FileDescriptor.h"
#include "testing/ChildProcess.h"

namespace zv::test {

PasswordFile MakePasswordFile(const std::filesystem::path& directory) {
  PasswordFile file;
  const ProcessResult made = RunProcess(
      {"htpasswd", "-nbB", std::string(kUser), std::string(kPassword)}, std::chrono::seconds(30));
  if (!made.started || made.exitCode != 0) {
    file.problem = "htpasswd (apache2-utils) failed: " + made.err;
    return file;
  }
  // htpasswd ends its line with a blank line; the file keeps only the user's line.
  const std::string line = made.out.substr(0, made.out.find('\n') + 1);
  if (!line.starts_with(std::string(kUser) + ":$2")) {
    file.problem = "htpasswd made no bcrypt line: " + made.out;
    return file;
  }
  const std::filesystem::path path = directory / "passwords";
  // Made private from the start, whatever the umask lets through.
  const FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.Valid() || ::fchmod(out.Get(), 0600) != 0 ||
      ::write(out.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    file.problem = "cannot write " + path.string();
    return file;
  }
  file.path = path;
  return file;
}

}  // namespace zv::test
