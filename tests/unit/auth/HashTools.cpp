/*
 * Turns a choice of tool into an argument list, runs that program and cuts the hash out of what it
 * prints. Both forms of MakeHash end in the one with a cost, where zero leaves the tool's default
 * alone. The password is an argument of its own, so spaces or quotes in it need no escaping. A run
 * that fails gives an empty string, which callers have to check before building a credential line
 * from it.
 */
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
    case HashTool::HtpasswdSha:
      return "HtpasswdSha";
    case HashTool::HtpasswdDes:
      return "HtpasswdDes";
    case HashTool::HtpasswdApacheMd5:
      return "HtpasswdApacheMd5";
    case HashTool::MkpasswdDes:
      return "MkpasswdDes";
    case HashTool::MkpasswdExtendedDes:
      return "MkpasswdExtendedDes";
    case HashTool::MkpasswdNtHash:
      return "MkpasswdNtHash";
    case HashTool::MkpasswdSunMd5:
      return "MkpasswdSunMd5";
    case HashTool::MkpasswdMd5:
      return "MkpasswdMd5";
    case HashTool::MkpasswdSha256:
      return "MkpasswdSha256";
    case HashTool::MkpasswdSha512:
      return "MkpasswdSha512";
    case HashTool::MkpasswdScrypt:
      return "MkpasswdScrypt";
    case HashTool::MkpasswdGostYescrypt:
      return "MkpasswdGostYescrypt";
  }
  // Reached only by a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new tool is left out.
  return "unknown";
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HashTool.
void PrintTo(HashTool tool, std::ostream* out) { *out << ToolName(tool); }

std::string MakeHash(HashTool tool, std::string_view password) {
  return MakeHash(tool, password, 0);
}

std::string MakeHash(HashTool tool, std::string_view password, int cost) {
  const std::string phrase(password);
  std::vector<std::string> argv;
  auto mkpasswd = [&](const char* method) {
    argv = {"mkpasswd", "-m", method};
    // The option goes before the password: a cost of 8 with yescrypt gives mkpasswd -m yescrypt -R
    // 8 and then the phrase.
    if (cost != 0) argv.insert(argv.end(), {"-R", std::to_string(cost)});
    argv.push_back(phrase);
  };
  // htpasswd prints "user:hash"; the user name is the tool's, not the test's.
  auto htpasswd = [&](const char* option) { argv = {"htpasswd", option, "someone", phrase}; };
  // Only bcrypt and the mkpasswd methods pass the cost on; the openssl and other htpasswd cases
  // ignore it.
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
      // The letters n and b make htpasswd print the result instead of writing a file, and take the
      // password from the arguments. User and password come last, after any -C.
      argv = {"htpasswd", "-nbB"};
      if (cost != 0) argv.insert(argv.end(), {"-C", std::to_string(cost)});
      argv.insert(argv.end(), {"someone", phrase});
      break;
    case HashTool::MkpasswdYescrypt:
      mkpasswd("yescrypt");
      break;
    case HashTool::HtpasswdSha:
      htpasswd("-nbs");
      break;
    case HashTool::HtpasswdDes:
      htpasswd("-nbd");
      break;
    case HashTool::HtpasswdApacheMd5:
      htpasswd("-nbm");
      break;
    case HashTool::MkpasswdDes:
      mkpasswd("descrypt");
      break;
    case HashTool::MkpasswdExtendedDes:
      mkpasswd("bsdicrypt");
      break;
    case HashTool::MkpasswdNtHash:
      mkpasswd("nt");
      break;
    case HashTool::MkpasswdSunMd5:
      mkpasswd("sunmd5");
      break;
    case HashTool::MkpasswdMd5:
      mkpasswd("md5crypt");
      break;
    case HashTool::MkpasswdSha256:
      mkpasswd("sha256crypt");
      break;
    case HashTool::MkpasswdSha512:
      mkpasswd("sha512crypt");
      break;
    case HashTool::MkpasswdScrypt:
      mkpasswd("scrypt");
      break;
    case HashTool::MkpasswdGostYescrypt:
      mkpasswd("gost-yescrypt");
      break;
  }
  const ProcessResult result = RunProcess(argv, std::chrono::seconds(30));
  if (!result.started || result.exitCode != 0) return {};
  // Keeps the first line only, dropping the line end and anything after it; output without a line
  // end is kept whole.
  std::string hash = result.out.substr(0, result.out.find('\n'));
  // Cuts through the first colon, so "someone:$2y$..." becomes "$2y$...". Without a colon, npos +
  // 1 wraps to 0 and nothing is erased.
  if (argv.front() == "htpasswd") hash.erase(0, hash.find(':') + 1);
  return hash;
}

}  // namespace zv::test
