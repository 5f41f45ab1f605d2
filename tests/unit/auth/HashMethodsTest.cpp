// Hashes made by the real tools, of every method they offer and at the costs around the limits:
// each is taken or refused with its method named, and a check slower than the threshold is
// reported as a warning naming its line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "auth/CredentialFile.h"
#include "auth/Credentials.h"
#include "auth/PasswordHash.h"
#include "core/Constants.h"
#include "tests/unit/auth/HashTools.h"

namespace zv::test {
namespace {

constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";
// Long enough that no check reaches it: only the weak-method warnings remain.
constexpr std::chrono::milliseconds kNeverSlow = std::chrono::hours(1);

struct ToolCase {
  std::string label;
  HashTool tool;
  int cost;  // the tool's cost option; 0 for its default
  // The problem, after "users.txt line 2: "; empty when the hash is taken.
  std::string problem;
  // The warnings, each after "users.txt line 2: ", when the hash is taken.
  std::vector<std::string> warnings;
};

std::string MiB(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

std::vector<ToolCase> ToolCases() {
  const std::string advice(kAdvice);
  const std::string bcryptTooCostly =
      "the hash is bcrypt ($2y$) of cost " + std::to_string(kBcryptMaxCost + 1) +
      ", more than the " + std::to_string(kBcryptMaxCost) +
      " allowed (each step doubles the time of every check); " + advice;
  const std::string roundsTooMany =
      "the hash is SHA-512-crypt ($6$) with " + std::to_string(kShaCryptMaxRounds + 1) +
      " rounds, more than the " + std::to_string(kShaCryptMaxRounds) + " allowed; " + advice;
  const std::string memoryLimit = MiB(kMemoryHardHashMaxBytes);
  return {
      {"htpasswd -s",
       HashTool::HtpasswdSha,
       0,
       "the hash is Apache's SHA-1 ({SHA}), unsalted and too weak; " + advice,
       {}},
      {"htpasswd -d",
       HashTool::HtpasswdDes,
       0,
       "the hash is traditional DES crypt (13 characters, no '$'), which is too weak; " + advice,
       {}},
      {"mkpasswd -m descrypt",
       HashTool::MkpasswdDes,
       0,
       "the hash is traditional DES crypt (13 characters, no '$'), which is too weak; " + advice,
       {}},
      {"mkpasswd -m bsdicrypt",
       HashTool::MkpasswdExtendedDes,
       0,
       "the hash is BSDi extended DES crypt (_), which is too weak; " + advice,
       {}},
      {"htpasswd -m",
       HashTool::HtpasswdApacheMd5,
       0,
       "the hash is Apache's MD5 ($apr1$), which this system's crypt does not support; " + advice,
       {}},
      {"mkpasswd -m nt",
       HashTool::MkpasswdNtHash,
       0,
       "the hash is NT-hash ($3$), unsalted and too weak; " + advice,
       {}},
      {"mkpasswd -m sunmd5",
       HashTool::MkpasswdSunMd5,
       0,
       "the hash is of an old method that is not accepted; " + advice,
       {}},
      {"mkpasswd -m md5crypt: taken, as before, with a warning",
       HashTool::MkpasswdMd5,
       0,
       "",
       {"the hash is MD5-crypt ($1$), which is weak; " + advice}},
      {"htpasswd -B -C 4, the least cost", HashTool::HtpasswdBcrypt, kBcryptMinCost, "", {}},
      {"htpasswd -B -C at the limit", HashTool::HtpasswdBcrypt, kBcryptMaxCost, "", {}},
      {"htpasswd -B -C above the limit",
       HashTool::HtpasswdBcrypt,
       kBcryptMaxCost + 1,
       bcryptTooCostly,
       {}},
      {"mkpasswd -m sha256crypt -R the least rounds",
       HashTool::MkpasswdSha256,
       static_cast<int>(kShaCryptMinRounds),
       "",
       {}},
      {"mkpasswd -m sha512crypt -R the most rounds",
       HashTool::MkpasswdSha512,
       static_cast<int>(kShaCryptMaxRounds),
       "",
       {}},
      {"mkpasswd -m sha512crypt -R one round more",
       HashTool::MkpasswdSha512,
       static_cast<int>(kShaCryptMaxRounds + 1),
       roundsTooMany,
       {}},
      {"mkpasswd -m yescrypt (16 MiB)", HashTool::MkpasswdYescrypt, 0, "", {}},
      {"mkpasswd -m yescrypt -R 7 (64 MiB)", HashTool::MkpasswdYescrypt, 7, "", {}},
      {"mkpasswd -m yescrypt -R 8 (128 MiB)",
       HashTool::MkpasswdYescrypt,
       8,
       "the hash is yescrypt ($y$) needing 128 MiB of work per check, more than the " +
           memoryLimit + " allowed; " + advice,
       {}},
      {"mkpasswd -m gost-yescrypt", HashTool::MkpasswdGostYescrypt, 0, "", {}},
      {"mkpasswd -m scrypt (64 MiB)", HashTool::MkpasswdScrypt, 0, "", {}},
      {"mkpasswd -m scrypt -R 8 (128 MiB)",
       HashTool::MkpasswdScrypt,
       8,
       "the hash is scrypt ($7$) needing 128 MiB of work per check, more than the " + memoryLimit +
           " allowed; " + advice,
       {}},
  };
}

// The time of one check of `hash`, as the program's start spends it.
std::chrono::milliseconds TimeOneCheck(const std::string& hash) {
  const auto start = std::chrono::steady_clock::now();
  const SysResult<std::string> probe = CryptHash("probe", hash);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_TRUE(probe.ok()) << "crypt refused a hash the file took";
  return took;
}

TEST(HashMethodsTest, EachToolsHashIsTakenOrRefusedWithItsMethodNamed) {
  for (const ToolCase& c : ToolCases()) {
    SCOPED_TRACE(c.label);
    const std::string hash = MakeHash(c.tool, "secret", c.cost);
    ASSERT_FALSE(hash.empty()) << "the tool failed";
    const std::string text = "# made by " + c.label + "\nalice:" + hash + "\n";
    const Result<CredentialFile> file = CredentialFile::Parse(text, "users.txt", kNeverSlow);
    if (!c.problem.empty()) {
      EXPECT_FALSE(file.ok());
      EXPECT_EQ(file.problem(), "users.txt line 2: " + c.problem);
      continue;
    }
    ASSERT_TRUE(file.ok()) << file.problem();
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings)
      expected.push_back("users.txt line 2: " + warning);
    EXPECT_EQ(file.value().Warnings(), expected);
    std::printf("%-55s one check: %5lld ms\n", c.label.c_str(),
                static_cast<long long>(TimeOneCheck(hash).count()));
  }
}

TEST(HashMethodsTest, ASlowCheckIsAWarningNamingTheFirstLineOfItsCost) {
  // Costs far above the least but under the limit: every check of them takes milliseconds.
  const std::string ten = MakeHash(HashTool::HtpasswdBcrypt, "secret", 10);
  const std::string tenAgain = MakeHash(HashTool::HtpasswdBcrypt, "other", 10);
  const std::string eleven = MakeHash(HashTool::HtpasswdBcrypt, "secret", 11);
  ASSERT_FALSE(ten.empty() || tenAgain.empty() || eleven.empty()) << "the tool failed";
  const std::string text =
      "# camera\nalice:" + ten + "\nbob:" + tenAgain + "\n\ncarol:" + eleven + "\n";

  // Every check is slower than nothing: one warning for each cost, on the first line of it.
  const Result<CredentialFile> warned =
      CredentialFile::Parse(text, "users.txt", std::chrono::milliseconds(0));
  ASSERT_TRUE(warned.ok()) << warned.problem();
  const std::vector<std::string>& warnings = warned.value().Warnings();
  ASSERT_EQ(warnings.size(), 2u);
  const std::string_view advice =
      " ms, which every request with credentials waits; make it with a lower cost, as htpasswd "
      "-B and openssl passwd -6 do by default";
  const std::string lines[] = {"users.txt line 2: ", "users.txt line 5: "};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(warnings[i]);
    EXPECT_TRUE(warnings[i].starts_with(lines[i] + "a check of this bcrypt ($2y$) hash takes "));
    EXPECT_TRUE(warnings[i].ends_with(advice));
    std::printf("%s\n", warnings[i].c_str());
  }

  const Result<CredentialFile> quiet = CredentialFile::Parse(text, "users.txt", kNeverSlow);
  ASSERT_TRUE(quiet.ok()) << quiet.problem();
  EXPECT_TRUE(quiet.value().Warnings().empty());
}

TEST(HashMethodsTest, AtTheRealThresholdAClearlySlowCheckIsReported) {
  // bcrypt at the limit is the costliest hash taken; whether its check passes the threshold
  // depends on the machine, so the warning is expected only when the test's own measurement
  // leaves no doubt either way.
  const std::string hash = MakeHash(HashTool::HtpasswdBcrypt, "secret", kBcryptMaxCost);
  ASSERT_FALSE(hash.empty()) << "the tool failed";
  const std::chrono::milliseconds measured = TimeOneCheck(hash);
  const Result<Credentials> credentials =
      Credentials::FromText("alice:" + hash + "\n", "users.txt");
  ASSERT_TRUE(credentials.ok()) << credentials.problem();
  std::printf("bcrypt of cost %d: one check took %lld ms here (threshold %lld ms)\n",
              kBcryptMaxCost, static_cast<long long>(measured.count()),
              static_cast<long long>(kSlowHashCheck.count()));
  for (const std::string& warning : credentials.value().Warnings())
    std::printf("%s\n", warning.c_str());
  if (measured > 2 * kSlowHashCheck) {
    ASSERT_EQ(credentials.value().Warnings().size(), 1u);
    EXPECT_TRUE(credentials.value().Warnings()[0].starts_with("users.txt line 1: a check of this"));
  } else if (measured < kSlowHashCheck / 2) {
    EXPECT_TRUE(credentials.value().Warnings().empty());
  }
}

TEST(HashMethodsTest, ARefusedCostIsNeverHashed) {
  // 20,000,000 rounds of SHA-512-crypt take several seconds, and bcrypt of cost 31 days: the
  // refusal comes from reading the setting alone, long before either could finish.
  const std::string hash = MakeHash(HashTool::MkpasswdSha512, "secret", 6000);
  ASSERT_TRUE(hash.starts_with("$6$rounds=6000$")) << "the tool failed";
  // What follows its rounds: "$salt$hash".
  const std::string tail = hash.substr(hash.find('$', 3));
  const std::string text = "alice:$6$rounds=20000000" + tail +
                           "\nbob:$2b$31$k6eeycB2vsvzPopL5dgJdeOkvKOm8dNeZDZLjYJLr5Vnhq2ZpwWDO\n";
  const auto start = std::chrono::steady_clock::now();
  const Result<CredentialFile> file = CredentialFile::Parse(text, "users.txt");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_FALSE(file.ok());
  EXPECT_TRUE(
      file.problem().starts_with("users.txt line 1: the hash is SHA-512-crypt ($6$) with "
                                 "20000000 rounds"))
      << file.problem();
  std::printf("refused in %lld ms\n", static_cast<long long>(took.count()));
  const Result<CredentialFile> bob =
      CredentialFile::Parse(text.substr(text.find('\n') + 1), "users.txt");
  EXPECT_FALSE(bob.ok());
  EXPECT_TRUE(bob.problem().starts_with("users.txt line 1: the hash is bcrypt ($2b$) of cost 31"))
      << bob.problem();
}

TEST(HashMethodsTest, WarningsReachTheLoadedCredentials) {
  const std::string md5 = MakeHash(HashTool::MkpasswdMd5, "secret");
  const std::string sha512 = MakeHash(HashTool::OpensslSha512, "secret");
  ASSERT_FALSE(md5.empty() || sha512.empty()) << "a tool failed";
  const Result<Credentials> credentials =
      Credentials::FromText("alice:" + sha512 + "\nbob:" + md5 + "\n", "users.txt");
  ASSERT_TRUE(credentials.ok()) << credentials.problem();
  const std::vector<std::string> expected = {
      "users.txt line 2: the hash is MD5-crypt ($1$), which is weak; " + std::string(kAdvice)};
  // A check of SHA-512-crypt's default cost is far under the threshold anywhere.
  EXPECT_EQ(credentials.value().Warnings(), expected);
}

}  // namespace
}  // namespace zv::test
