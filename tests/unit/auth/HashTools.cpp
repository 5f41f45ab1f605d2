#include "tests/unit/auth/HashTools.h"

#include <chrono>
#include <vector>

#include "testing/ChildProcess.h"

namespace zv::test {

std::string_view ToolName(HashTool tool) {
  switch (tool) {
    case HashTool::OpensslSha512:
      return "OpensslSha512";
    case HashTool::OpensslSha256:
      return "OpensslSha256";
    case HashTool::OpensslMd5:
      return "OpensslMd5";
    case HashTool::HtpasswdBcrypt:
      return "HtpasswdBcrypt";
    case HashTool::MkpasswdYescrypt:
      return "MkpasswdYescrypt";
  }
  return "unknown";
}

void PrintTo(HashTool tool, std::ostream* out) { *out << ToolName(tool); }

std::string MakeHash(HashTool tool, std::string_view password) {
  const std::string phrase(password);
  std::vector<std::string> argv;
  switch (tool) {
    case HashTool::OpensslSha512:
      argv = {"openssl", "passwd", "-6", phrase};
      break;
    case HashTool::OpensslSha256:
      argv = {"openssl", "passwd", "-5", phrase};
      break;
    case HashTool::OpensslMd5:
      argv = {"openssl", "passwd", "-1", phrase};
      break;
    case HashTool::HtpasswdBcrypt:
      // htpasswd prints "user:hash"; the user name is the tool's, not the test's.
      argv = {"htpasswd", "-nbB", "someone", phrase};
      break;
    case HashTool::MkpasswdYescrypt:
      argv = {"mkpasswd", "-m", "yescrypt", phrase};
      break;
  }
  const ProcessResult result = RunProcess(argv, std::chrono::seconds(30));
  if (!result.started || result.exitCode != 0) return {};
  std::string hash = result.out.substr(0, result.out.find('\n'));
  if (tool == HashTool::HtpasswdBcrypt) hash.erase(0, hash.find(':') + 1);
  return hash;
}

}  // namespace zv::test
