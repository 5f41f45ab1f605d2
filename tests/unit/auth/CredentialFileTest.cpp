// Password file texts read into users, or refused with the line at fault and the reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "auth/CredentialFile.h"
#include "core/Constants.h"

namespace zv::test {
namespace {

// Hashes of "secret", made once with fixed salts by `openssl passwd -6 -salt fixedsaltA`,
// `openssl passwd -5 -salt fixedsaltB`, `htpasswd -nbB` and `mkpasswd -m yescrypt`.
constexpr std::string_view kSha512 =
    "$6$fixedsaltA$9DtnH8CGSSIs043ZktKxmwyIQN1tPNXBQlq1OJon0VxPhuv8SDhI0Jjd2Ks9.UEDr/"
    "0GhQr32LQtfSX5ppJUY.";
// Cases cut this at its last '$' with substr(rfind('$')), which keeps that '$' and the 43
// characters after it. Put behind another prefix, such as `$5$rounds=999$fixedsaltB`, it leaves
// only the prefix at fault.
constexpr std::string_view kSha256 = "$5$fixedsaltB$fmlklo6mHUXzX3VI1MheVGu.6jfubn02KeJj0/EkM06";
// Cases cut this by position: `$2y$05$` is 7 characters, so substr(7) is the salt and hash without
// method and cost. The salt is the next 22 characters, at 7 to 28. Its last digit is 'e', worth 32
// in bcrypt's base64, with the four unused low bits clear; putting 'f', worth 33, at position 28
// sets one of them. Another hash here must keep these offsets and a last salt digit for which 'f'
// is wrong.
constexpr std::string_view kBcrypt = "$2y$05$k6eeycB2vsvzPopL5dgJdeOkvKOm8dNeZDZLjYJLr5Vnhq2ZpwWDO";
// Parameters, salt and hash are separate '$' fields here, so cases can drop or shorten one and
// keep the others. Taking rfind('$') + 1 leaves the '$' out, for the case where the salt field is
// missing altogether.
constexpr std::string_view kYescrypt =
    "$y$j9T$m1DzL9VROk8sd9CZKMiOv1$zEW3Il3qfDVPSGuZnhnryqr5rc1ECqwyikF77WXpavD";

// Ends each expected problem that concerns the hash field. Problems with the user name, a missing
// colon, a duplicate or a file without users end without it.
constexpr std::string_view kAdvice = "make it with htpasswd -B or openssl passwd -6";

// One text for the parser and what must come of it: either the users it yields or the problem it
// is refused with, never both.
struct FileCase {
  std::string label;
  // Given to the parser as it stands, so a case chooses its own line ends and may leave out the
  // last one.
  std::string text;
  // The users read, in order, each with its line; empty when the file is refused.
  std::vector<std::pair<std::string, int>> users;
  // The whole message, file name and line included, compared exactly. It stays empty, and is not
  // looked at, when users are expected.
  std::string problem;
};

std::vector<FileCase> Cases() {
  // Copied into strings because the cases join them with + and cut them with substr, and a
  // string_view cannot be joined to a string literal with +.
  const std::string sha512(kSha512);
  const std::string sha256(kSha256);
  const std::string bcrypt(kBcrypt);
  const std::string yescrypt(kYescrypt);
  const std::string advice(kAdvice);
  // The reason given can depend on earlier lines: `$5$fixedsaltB$x` alone is "not well formed",
  // but after a whole hash of the same method it "has the wrong length". Limits on bcrypt cost,
  // SHA-crypt rounds and name length are taken from the constants, so those messages follow a
  // change of limit. The 64 MiB of the yescrypt and scrypt cases is written out and must be edited
  // by hand. Round counts are quoted when they can be, as with 20000000, but 99999999999 does not
  // fit in 32 bits and is reported only as more than the limit.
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
      // Methods that are refused, named for what they are.
      {"Apache SHA-1 (htpasswd -s)",
       "alice:{SHA}5en6G6MezRroT3XKqkdPOmY/BfQ=",
       {},
       "users.txt line 1: the hash is Apache's SHA-1 ({SHA}), unsalted and too weak; " + advice},
      {"traditional DES (htpasswd -d)",
       "alice:" + sha512 + "\nbob:sFaScy9oUXS1M",
       {},
       "users.txt line 2: the hash is traditional DES crypt (13 characters, no '$'), which is too "
       "weak; " +
           advice},
      {"BSDi extended DES",
       "alice:_J9..xDHqAFzENPQJ3OQ",
       {},
       "users.txt line 1: the hash is BSDi extended DES crypt (_), which is too weak; " + advice},
      {"NT-hash",
       "alice:$3$$878d8014606cda29677a44efa1353fc7",
       {},
       "users.txt line 1: the hash is NT-hash ($3$), unsalted and too weak; " + advice},
      // Malformed hashes of the methods taken.
      {"SHA-256-crypt with a one-character hash part",
       "alice:$5$fixedsaltB$x",
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"SHA-256-crypt with a one-character hash part after a whole one",
       "alice:" + sha256 + "\nbob:$5$fixedsaltB$x",
       {},
       "users.txt line 2: the password hash has the wrong length for its method; " + advice},
      {"SHA-512-crypt with a salt longer than crypt uses",
       "alice:$6$fixedsaltAfixedsaltA" + sha512.substr(sha512.rfind('$')),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"SHA-512-crypt with rounds that are not a number",
       "alice:$6$rounds=5k$fixedsaltA" + sha512.substr(sha512.rfind('$')),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"SHA-512-crypt with rounds written with a leading zero",
       "alice:$6$rounds=05000$fixedsaltA" + sha512.substr(sha512.rfind('$')),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"bcrypt with a one-digit cost",
       "alice:$2b$5$" + bcrypt.substr(7),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"bcrypt with a salt crypt would not write (its last digit's unused bits set)",
       "alice:" + bcrypt.substr(0, 28) + "f" + bcrypt.substr(29),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"yescrypt without its salt",
       "alice:$y$j9T$" + yescrypt.substr(yescrypt.rfind('$') + 1),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"yescrypt with empty parameters",
       "alice:$y$$m1DzL9VROk8sd9CZKMiOv1" + yescrypt.substr(yescrypt.rfind('$')),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      {"yescrypt with parameters cut short",
       "alice:$y$j$m1DzL9VROk8sd9CZKMiOv1" + yescrypt.substr(yescrypt.rfind('$')),
       {},
       "users.txt line 1: the password hash is not well formed for its method; " + advice},
      // Costs beyond the limits, refused before anything is hashed: a bcrypt cost of 31 would
      // take days, SHA-512-crypt's 20,000,000 rounds many seconds.
      {"bcrypt of cost 31",
       "alice:$2b$31$" + bcrypt.substr(7),
       {},
       "users.txt line 1: the hash is bcrypt ($2b$) of cost 31, more than the " +
           std::to_string(kBcryptMaxCost) +
           " allowed (each step doubles the time of every check); " + advice},
      {"bcrypt of cost 3",
       "alice:" + sha512 + "\n\nbob:$2y$03$" + bcrypt.substr(7),
       {},
       "users.txt line 3: the hash is bcrypt ($2y$) of cost 3, less than the 4 crypt takes; " +
           advice},
      {"SHA-512-crypt of 20,000,000 rounds",
       "alice:$6$rounds=20000000$fixedsaltA" + sha512.substr(sha512.rfind('$')),
       {},
       "users.txt line 1: the hash is SHA-512-crypt ($6$) with 20000000 rounds, more than the " +
           std::to_string(kShaCryptMaxRounds) + " allowed; " + advice},
      {"SHA-256-crypt of more rounds than 32 bits hold",
       "alice:$5$rounds=99999999999$fixedsaltB" + sha256.substr(sha256.rfind('$')),
       {},
       "users.txt line 1: the hash is SHA-256-crypt ($5$) with more than " +
           std::to_string(kShaCryptMaxRounds) + " rounds, the most allowed; " + advice},
      {"SHA-256-crypt of 999 rounds, which crypt refuses",
       "alice:$5$rounds=999$fixedsaltB" + sha256.substr(sha256.rfind('$')),
       {},
       "users.txt line 1: the hash is SHA-256-crypt ($5$) with 999 rounds, fewer than the " +
           std::to_string(kShaCryptMinRounds) + " crypt takes; " + advice},
      {"yescrypt of 128 MiB (mkpasswd -R 8)",
       "alice:$y$jCT$2gTGU0gSipidqP3i1ZScV1$xSafDhBFATJ.rW7KFKW7rCRowUsOsQ65N5xeftHOXN1",
       {},
       "users.txt line 1: the hash is yescrypt ($y$) needing 128 MiB of work per check, more "
       "than the 64 MiB allowed; " +
           advice},
      {"yescrypt of 1 GiB (mkpasswd -R 11)",
       "alice:$y$jFT$UQSd6.eXV2SL4CDexj1Uz.$boEUOWWyLa0WPiY.qsMncR/0kmY8eQqoCqadEDLZnB3",
       {},
       "users.txt line 1: the hash is yescrypt ($y$) needing 1024 MiB of work per check, more "
       "than the 64 MiB allowed; " +
           advice},
      {"scrypt of 256 MiB (mkpasswd -R 9)",
       "alice:$7$EU..../....sO56UxkAdObRdZXHuL/V60$EX5yGMTwGdAWabt98xrVUuCZVGVho3ehLVTIorCLtVD",
       {},
       "users.txt line 1: the hash is scrypt ($7$) needing 256 MiB of work per check, more than "
       "the 64 MiB allowed; " +
           advice},
      // User names: long ones are a line pasted by mistake.
      {"a user name of the longest length",
       std::string(kUserNameMaxBytes, 'u') + ":" + sha512,
       {{std::string(kUserNameMaxBytes, 'u'), 1}},
       ""},
      {"a user name one byte too long",
       std::string(kUserNameMaxBytes + 1, 'u') + ":" + sha512,
       {},
       "users.txt line 1: the user name is longer than " + std::to_string(kUserNameMaxBytes) +
           " bytes"},
      {"a user name of 100 KB",
       "alice:" + sha512 + "\n#\n" + std::string(100 * 1000, 'u') + ":" + sha512,
       {},
       "users.txt line 3: the user name is longer than " + std::to_string(kUserNameMaxBytes) +
           " bytes"},
      {"no users: only comments",
       "# alice:" + sha512 + "\n\r\n#\n",
       {},
       "users.txt: no user in the file (lines of the form user:hash)"},
  };
}

// Takes each case down one of two paths, refused or read, and names the case in whatever fails.
TEST(CredentialFileTest, ReadsUsersOrNamesTheLineAtFault) {
  for (const FileCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    const Result<CredentialFile> file = CredentialFile::Parse(c.text, "users.txt");
    // An empty list can stand for a refusal without ambiguity, because a file that yields no users
    // is itself refused, as the cases with an empty file and with only comments show.
    if (c.users.empty()) {
      EXPECT_FALSE(file.ok());
      // Exact equality pins the wording, the line number and the advice together, so rewording a
      // message in the parser means changing the table too.
      EXPECT_EQ(file.problem(), c.problem);
      // A refused file has no value to look at, so the rest of the loop is only for files that
      // were read.
      continue;
    }
    // Stops the whole test, not just this case, because value() below needs a file that was read.
    // The problem is printed to tell why it was not.
    ASSERT_TRUE(file.ok()) << file.problem();
    // Only name and line are gathered, in the shape of the table. The hashes are compared in
    // KeepsEachHashAsWritten.
    std::vector<std::pair<std::string, int>> users;
    for (const CredentialEntry& entry : file.value().Entries()) {
      users.emplace_back(entry.user, entry.line);
    }
    // Comparing the vectors whole also catches a missing user, an extra one or a changed order.
    EXPECT_EQ(users, c.users);
  }
}

// Line ends and trailing blanks must not become part of a hash, and nothing else of it may change,
// since a hash altered by one character would no longer match its password.
TEST(CredentialFileTest, KeepsEachHashAsWritten) {
  // The first line ends in CR LF and the second in two blanks before its newline, so each hash has
  // something different after it to be trimmed.
  const Result<CredentialFile> file = CredentialFile::Parse(
      "alice:" + std::string(kSha512) + "\r\nbob:" + std::string(kBcrypt) + "  \n", "users.txt");
  ASSERT_TRUE(file.ok()) << file.problem();
  // Must stop the test when it fails, because both entries are indexed below.
  ASSERT_EQ(file.value().Entries().size(), 2u);
  EXPECT_EQ(file.value().Entries()[0].hash, kSha512);
  EXPECT_EQ(file.value().Entries()[1].hash, kBcrypt);
}

// A user may have typed a clear-text password where the hash belongs, and a problem that quoted
// the field would show it to whoever reads the message. Only the absence of the password is
// checked here; the wording is left to the table above.
TEST(CredentialFileTest, ProblemsNeverQuoteThePasswordField) {
  // The same password is put in the different places a refusal may look at: as the whole field, as
  // a salt, as the hash part, and behind a cost or round count beyond the limit. A new kind of
  // refusal in the parser needs a line here as well.
  const std::string secrets[] = {"hunter2",
                                 "$6$abc$hunter2",
                                 "$apr1$hunter2$x",
                                 "$9z$hunter2$x",
                                 "hun ter2",
                                 "{SHA}hunter2",
                                 "$2b$31$hunter2",
                                 "$6$rounds=20000000$hunter2$x",
                                 "$y$jFT$hunter2$x",
                                 "$y$hunter2$x$x",
                                 "$5$hunter2hunter2hunter2$x"};
  for (const std::string& secret : secrets) {
    // The user name is a good one and the line is complete, so the password field is the only
    // thing to refuse.
    const Result<CredentialFile> file =
        CredentialFile::Parse("alice:" + secret + "\n", "users.txt");
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(file.problem().find("hunter2"), std::string::npos) << file.problem();
    // The secret with a space needs its own search, since looking for "hunter2" would not find it.
    // Both searches run for each secret.
    EXPECT_EQ(file.problem().find("hun ter2"), std::string::npos) << file.problem();
  }
}

TEST(CredentialFileTest, AVeryLongLineIsRefusedWithoutBlowingUp) {
  // The line is 900 * 1024 = 921,600 letters and a few bytes more, which is below the 1 MiB a file
  // on disk may have, so a line this long can reach the parser in use. A check that recursed once
  // per character could run out of stack on it.
  const std::string text = "alice:$6$" + std::string(900 * 1024, 'a') + "\n";
  const Result<CredentialFile> file = CredentialFile::Parse(text, "users.txt");
  EXPECT_FALSE(file.ok());
  EXPECT_TRUE(file.problem().starts_with("users.txt line 1: ")) << file.problem();
}

}  // namespace
}  // namespace zv::test
