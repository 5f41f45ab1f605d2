// Password file texts read into users, or refused with the line at fault and the reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/CredentialFile.h"

namespace zv::test {
namespace {

// Hashes of "secret", made once with fixed salts by `openssl passwd -6 -salt fixedsaltA`,
// `openssl passwd -5 -salt fixedsaltB`, `htpasswd -nbB` and `mkpasswd -m yescrypt`.
constexpr std::string_view kSha512 =
    "$6$fixedsaltA$9DtnH8CGSSIs043ZktKxmwyIQN1tPNXBQlq1OJon0VxPhuv8SDhI0Jjd2Ks9.UEDr/"
    "0GhQr32LQtfSX5ppJUY.";
constexpr std::string_view kSha256 = "$5$fixedsaltB$fmlklo6mHUXzX3VI1MheVGu.6jfubn02KeJj0/EkM06";
constexpr std::string_view kBcrypt = "$2y$05$k6eeycB2vsvzPopL5dgJdeOkvKOm8dNeZDZLjYJLr5Vnhq2ZpwWDO";
constexpr std::string_view kYescrypt =
    "$y$j9T$m1DzL9VROk8sd9CZKMiOv1$zEW3Il3qfDVPSGuZnhnryqr5rc1ECqwyikF77WXpavD";

constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";

struct FileCase {
  std::string label;
  std::string text;
  // The users read, in order, each with its line; empty when the file is refused.
  std::vector<std::pair<std::string, int>> users;
  std::string problem;
};

std::vector<FileCase> Cases() {
  const std::string sha512(kSha512);
  const std::string sha256(kSha256);
  const std::string bcrypt(kBcrypt);
  const std::string yescrypt(kYescrypt);
  const std::string advice(kAdvice);
  return {
      {"one user", "alice:" + sha512 + "\n", {{"alice", 1}}, ""},
      {"no final newline", "alice:" + sha512, {{"alice", 1}}, ""},
      {"every method at once",
       "a:" + sha512 + "\nb:" + sha256 + "\nc:" + bcrypt + "\nd:" + yescrypt + "\n",
       {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}},
       ""},
      {"comments and blank lines skipped, lines still counted",
       "# users of the camera\n\nalice:" + sha512 + "\n   \n#bob:" + sha256 + "\nbob:" + bcrypt,
       {{"alice", 3}, {"bob", 6}},
       ""},
      {"CR LF line ends and trailing blanks",
       "# made on Windows\r\nalice:" + sha512 + "\r\n\r\nbob:" + sha256 + " \t\r\n",
       {{"alice", 2}, {"bob", 4}},
       ""},
      {"user names with spaces, dots and UTF-8",
       "Ana María:" + sha512 + "\nj.doe@x:" + sha256,
       {{"Ana María", 1}, {"j.doe@x", 2}},
       ""},
      {"missing colon",
       "alice:" + sha512 + "\n" + sha256 + "\n",
       {},
       "users.txt line 2: no ':' between the user name and the password hash"},
      {"empty user", "\n:" + sha512, {}, "users.txt line 2: the user name is empty"},
      {"control character in a user name",
       std::string("al\x01ice:") + sha512,
       {},
       "users.txt line 1: the user name holds a control character"},
      {"clear-text password",
       "alice:" + sha512 + "\nbob:hunter2\n",
       {},
       "users.txt line 2: the password field is not a crypt hash (clear-text passwords are not "
       "accepted); " +
           advice},
      {"clear-text password that old DES crypt would take for a hash",
       "bob:ab01234567890",
       {},
       "users.txt line 1: the password field is not a crypt hash (clear-text passwords are not "
       "accepted); " +
           advice},
      {"empty hash", "alice:", {}, "users.txt line 1: the password hash is empty; " + advice},
      {"Apache MD5",
       "# htpasswd\nalice:$apr1$fXj0Gd7L$2rVfoBu2UCq3c4LeCAqrm/\n",
       {},
       "users.txt line 2: the hash is Apache's MD5 ($apr1$), which this system's crypt does not "
       "support; " +
           advice},
      {"unknown method",
       "alice:$9z$abc$def",
       {},
       "users.txt line 1: the password hash is not of a method this system's crypt supports; " +
           advice},
      {"clear text shaped like a hash",
       "alice:$6$abc$hunter2",
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"bcrypt setting without its hash",
       "alice:$2b$05$abc",
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"hash cut short after a whole one of its method",
       "alice:" + sha512 + "\nbob:" + sha512.substr(0, sha512.size() - 1),
       {},
       "users.txt line 2: the password hash has the wrong length for its method; " + advice},
      {"hash with a space inside",
       "alice:$6$fixedsaltA$9Dtn H8CG",
       {},
       "users.txt line 1: the password hash holds a character that no crypt hash has; " + advice},
      {"duplicate user",
       "alice:" + sha512 + "\nbob:" + sha256 + "\n\nalice:" + bcrypt + "\n",
       {},
       "users.txt line 4: the user \"alice\" is already given on line 1"},
      {"no users: empty file",
       "",
       {},
       "users.txt: no user in the file (lines of the form user:hash)"},
      {"no users: only comments",
       "# alice:" + sha512 + "\n\r\n#\n",
       {},
       "users.txt: no user in the file (lines of the form user:hash)"},
  };
}

TEST(CredentialFileTest, ReadsUsersOrNamesTheLineAtFault) {
  for (const FileCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    const Result<CredentialFile> file = CredentialFile::Parse(c.text, "users.txt");
    if (c.users.empty()) {
      EXPECT_FALSE(file.ok());
      EXPECT_EQ(file.problem(), c.problem);
      continue;
    }
    ASSERT_TRUE(file.ok()) << file.problem();
    std::vector<std::pair<std::string, int>> users;
    for (const CredentialEntry& entry : file.value().Entries()) {
      users.emplace_back(entry.user, entry.line);
    }
    EXPECT_EQ(users, c.users);
  }
}

TEST(CredentialFileTest, KeepsEachHashAsWritten) {
  const Result<CredentialFile> file = CredentialFile::Parse(
      "alice:" + std::string(kSha512) + "\r\nbob:" + std::string(kBcrypt) + "  \n", "users.txt");
  ASSERT_TRUE(file.ok()) << file.problem();
  ASSERT_EQ(file.value().Entries().size(), 2u);
  EXPECT_EQ(file.value().Entries()[0].hash, kSha512);
  EXPECT_EQ(file.value().Entries()[1].hash, kBcrypt);
}

TEST(CredentialFileTest, ProblemsNeverQuoteThePasswordField) {
  const std::string secrets[] = {"hunter2", "$6$abc$hunter2", "$apr1$hunter2$x", "$9z$hunter2$x",
                                 "hun ter2"};
  for (const std::string& secret : secrets) {
    const Result<CredentialFile> file =
        CredentialFile::Parse("alice:" + secret + "\n", "users.txt");
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(file.problem().find("hunter2"), std::string::npos) << file.problem();
    EXPECT_EQ(file.problem().find("hun ter2"), std::string::npos) << file.problem();
  }
}

TEST(CredentialFileTest, AVeryLongLineIsRefusedWithoutBlowingUp) {
  const std::string text = "alice:$6$" + std::string(900 * 1024, 'a') + "\n";
  const Result<CredentialFile> file = CredentialFile::Parse(text, "users.txt");
  EXPECT_FALSE(file.ok());
  EXPECT_TRUE(file.problem().starts_with("users.txt line 1: ")) << file.problem();
}

}  // namespace
}  // namespace zv::test
