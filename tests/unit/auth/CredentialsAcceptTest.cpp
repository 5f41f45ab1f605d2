// Hashes made by the real tools: the right password of the right user is accepted, nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/Credentials.h"
#include "tests/unit/auth/AuthorizationHeader.h"
#include "tests/unit/auth/HashTools.h"

namespace zv::test {
namespace {

// The cases spell out variants of this password by hand: "correct horse batterY" differs in its
// last letter and "correct horse" is a prefix. Changing it means changing them too.
constexpr std::string_view kAlicePassword = "correct horse battery";
// Only the first ':' of the credentials splits, so a password may hold ':'.
constexpr std::string_view kBobPassword = "pa:ss word";

// Reports a refusal but still returns it, since ASSERT_TRUE cannot be used in a function that
// returns a value. Callers therefore assert ok() again before they take the value.
Result<Credentials> LoadText(const std::string& text) {
  Result<Credentials> credentials = Credentials::FromText(text, "users.txt");
  EXPECT_TRUE(credentials.ok()) << credentials.problem();
  return credentials;
}

struct AcceptCase {
  std::string label;
  std::string authorization;
  bool accepted;
};

// Expects a file with exactly alice and bob, each with the password above. Nothing in it depends
// on the hash method, so the tests below share it.
std::vector<AcceptCase> AcceptCases() {
  const std::string alicePassword(kAlicePassword);
  const std::string bobPassword(kBobPassword);
  return {
      {"alice, her password", BasicAuthorization("alice", alicePassword), true},
      {"bob, his password with ':'", BasicAuthorization("bob", bobPassword), true},
      {"lower-case scheme, extra spaces", "basic   " + EncodeBase64("alice:" + alicePassword),
       true},
      {"alice, a wrong password", BasicAuthorization("alice", "correct horse batterY"), false},
      {"alice, her password cut short", BasicAuthorization("alice", "correct horse"), false},
      {"alice, her password and more", BasicAuthorization("alice", alicePassword + "!"), false},
      // crypt would stop at the NUL and hash only her password.
      {"alice, her password, a NUL and more",
       BasicAuthorization("alice", alicePassword + std::string(1, '\0') + "x"), false},
      {"alice, an empty password", BasicAuthorization("alice", ""), false},
      {"alice, bob's password", BasicAuthorization("alice", bobPassword), false},
      {"bob, alice's password", BasicAuthorization("bob", alicePassword), false},
      {"bob, his password up to its ':'", BasicAuthorization("bob", "pa"), false},
      {"an unknown user, alice's password", BasicAuthorization("mallory", alicePassword), false},
      {"alice's name in another case", BasicAuthorization("Alice", alicePassword), false},
      {"an empty user name, alice's password", BasicAuthorization("", alicePassword), false},
      {"alice's password alone", "Basic " + EncodeBase64(alicePassword), false},
      {"another scheme", "Bearer " + EncodeBase64("alice:" + alicePassword), false},
      {"no scheme", EncodeBase64("alice:" + alicePassword), false},
      {"nothing", "", false},
  };
}

class CredentialsAcceptTest : public ::testing::TestWithParam<HashTool> {};

// Runs once for each tool, with both users hashed by that tool.
TEST_P(CredentialsAcceptTest, AcceptsOnlyTheRightPasswordOfTheRightUser) {
  const std::string aliceHash = MakeHash(GetParam(), kAlicePassword);
  const std::string bobHash = MakeHash(GetParam(), kBobPassword);
  // An empty hash means the tool did not deliver. Stopping here keeps that from showing up as a
  // refused password file.
  ASSERT_FALSE(aliceHash.empty()) << "the tool failed";
  ASSERT_FALSE(bobHash.empty()) << "the tool failed";
  const Result<Credentials> credentials =
      LoadText("alice:" + aliceHash + "\nbob:" + bobHash + "\n");
  ASSERT_TRUE(credentials.ok());
  for (const AcceptCase& c : AcceptCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(credentials.value().Accept(c.authorization), c.accepted);
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, CredentialsAcceptTest,
                         ::testing::Values(HashTool::OpensslSha512, HashTool::OpensslSha256,
                                           HashTool::OpensslMd5, HashTool::HtpasswdBcrypt,
                                           HashTool::MkpasswdYescrypt),
                         [](const ::testing::TestParamInfo<HashTool>& info) {
                           // Becomes part of the test's name, so it has to be unique among the
                           // tools and made of letters, digits and underscores only.
                           return std::string(ToolName(info.param));
                         });

// Alice has bcrypt and bob SHA-512-crypt, so the method has to be chosen by user and not once for
// the file.
TEST(CredentialsMixedTest, UsersOfDifferentMethodsInOneFile) {
  const std::string aliceHash = MakeHash(HashTool::HtpasswdBcrypt, kAlicePassword);
  const std::string bobHash = MakeHash(HashTool::OpensslSha512, kBobPassword);
  ASSERT_FALSE(aliceHash.empty() || bobHash.empty()) << "a tool failed";
  const Result<Credentials> credentials =
      LoadText("alice:" + aliceHash + "\nbob:" + bobHash + "\n");
  ASSERT_TRUE(credentials.ok());
  for (const AcceptCase& c : AcceptCases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(credentials.value().Accept(c.authorization), c.accepted);
  }
}

TEST(CredentialsThreadsTest, ManyThreadsCheckingAtOnceGetTheRightAnswers) {
  const std::string aliceHash = MakeHash(HashTool::OpensslSha512, kAlicePassword);
  const std::string bobHash = MakeHash(HashTool::HtpasswdBcrypt, kBobPassword);
  ASSERT_FALSE(aliceHash.empty() || bobHash.empty()) << "a tool failed";
  const Result<Credentials> loaded = LoadText("alice:" + aliceHash + "\nbob:" + bobHash + "\n");
  ASSERT_TRUE(loaded.ok());
  // One object is shared by the threads without a lock, so Accept itself has to cope with calls
  // that overlap.
  const Credentials& credentials = loaded.value();
  const std::vector<AcceptCase> cases = AcceptCases();

  constexpr int kThreads = 4;
  constexpr int kChecksPerThread = 12;
  std::atomic<int> wrongAnswers{0};
  std::atomic<int> checks{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it. The rest is taken by reference, which
    // holds because the threads are joined before any of it goes away.
    threads.emplace_back([&, t] {
      // Each thread walks the cases from its own start, so that different checks overlap.
      for (int i = 0; i < kChecksPerThread; ++i) {
        // The starts are 5 apart and wrap round the 18 cases: thread 0 takes 0 to 11, thread 1
        // takes 5 to 16, thread 2 takes 10 to 17 and then 0 to 3. Together they reach each case.
        const AcceptCase& c = cases[static_cast<std::size_t>(t * 5 + i) % cases.size()];
        if (credentials.Accept(c.authorization) != c.accepted) ++wrongAnswers;
        ++checks;
      }
    });
  }
  // Has to come before the counts are read, and before the vector is destroyed, since destroying a
  // thread not yet joined ends the program.
  for (std::thread& thread : threads) thread.join();
  // All 4 * 12 = 48 checks must have run; otherwise no wrong answers could simply mean no answers.
  EXPECT_EQ(checks.load(), kThreads * kChecksPerThread);
  EXPECT_EQ(wrongAnswers.load(), 0);
}

}  // namespace
}  // namespace zv::test
