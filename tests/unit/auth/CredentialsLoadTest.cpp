// Password files on disk: only a regular file private to its owner is loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "auth/Credentials.h"
#include "core/Constants.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/unit/auth/AuthorizationHeader.h"

namespace zv::test {
namespace {

// "secret" hashed by `openssl passwd -6 -salt fixedsaltA`.
constexpr std::string_view kSha512 =
    "$6$fixedsaltA$9DtnH8CGSSIs043ZktKxmwyIQN1tPNXBQlq1OJon0VxPhuv8SDhI0Jjd2Ks9.UEDr/"
    "0GhQr32LQtfSX5ppJUY.";

std::string AliceLine() { return "alice:" + std::string(kSha512) + "\n"; }

class CredentialsLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(directory_.Path().empty()); }

  // Writes `text` to a file of the directory with exactly `mode` (the umask does not apply).
  std::string WriteFile(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = (directory_.Path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  TempDirectory directory_;
};

TEST_F(CredentialsLoadTest, LoadsAPrivateFile) {
  const std::string path = WriteFile("users.txt", AliceLine(), 0600);
  const Result<Credentials> credentials = Credentials::Load(path);
  ASSERT_TRUE(credentials.ok()) << credentials.problem();
  EXPECT_TRUE(credentials.value().Accept(BasicAuthorization("alice", "secret")));
  EXPECT_FALSE(credentials.value().Accept(BasicAuthorization("alice", "Secret")));
}

TEST_F(CredentialsLoadTest, ReadOnlyForItsOwnerIsPrivateToo) {
  const std::string path = WriteFile("users.txt", AliceLine(), 0400);
  const Result<Credentials> loaded = Credentials::Load(path);
  EXPECT_TRUE(loaded.ok()) << loaded.problem();
}

struct ModeCase {
  mode_t mode;
  std::string_view expected;  // what follows the path
};

TEST_F(CredentialsLoadTest, RefusesAFileOthersMayReadOrWrite) {
  const ModeCase cases[] = {
      {0640, " is readable by other users (mode 0640); make it private with: chmod 600 "},
      {0604, " is readable by other users (mode 0604); make it private with: chmod 600 "},
      {0660, " is readable by other users (mode 0660); make it private with: chmod 600 "},
      {0644, " is readable by other users (mode 0644); make it private with: chmod 600 "},
      {0620, " is writable by other users (mode 0620); make it private with: chmod 600 "},
      {0602, " is writable by other users (mode 0602); make it private with: chmod 600 "},
      {0610, " is executable by other users (mode 0610); make it private with: chmod 600 "},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string path = WriteFile("users.txt", AliceLine(), c.mode);
    const Result<Credentials> loaded = Credentials::Load(path);
    EXPECT_FALSE(loaded.ok());
    std::string expected = path;
    expected += c.expected;
    expected += path;
    EXPECT_EQ(loaded.problem(), expected);
  }
}

TEST_F(CredentialsLoadTest, RefusesWhatIsNotARegularFile) {
  const std::string path = (directory_.Path() / "users.d").string();
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  const Result<Credentials> directory = Credentials::Load(path);
  EXPECT_FALSE(directory.ok());
  EXPECT_EQ(directory.problem(), path + " is not a regular file");

  // A FIFO with no writer: refused at once rather than waited on.
  const std::string fifo = (directory_.Path() / "users.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Result<Credentials> fromFifo = Credentials::Load(fifo);
  EXPECT_FALSE(fromFifo.ok());
  EXPECT_EQ(fromFifo.problem(), fifo + " is not a regular file");
}

TEST_F(CredentialsLoadTest, SaysWhyAMissingFileCannotBeOpened) {
  const std::string path = (directory_.Path() / "missing.txt").string();
  const Result<Credentials> loaded = Credentials::Load(path);
  EXPECT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.problem(), path + ": cannot open it: No such file or directory");
}

TEST_F(CredentialsLoadTest, RefusesAFileLargerThanTheCap) {
  // Comment lines, so that only the size can be at fault.
  std::string text = AliceLine();
  const std::string comment = "# " + std::string(1000, 'x') + "\n";
  while (text.size() + comment.size() <= kCredentialFileMaxBytes) text += comment;
  text.append(kCredentialFileMaxBytes - text.size(), '\n');
  const std::string path = WriteFile("full.txt", text, 0600);
  const Result<Credentials> full = Credentials::Load(path);
  EXPECT_TRUE(full.ok()) << full.problem();

  const std::string over = WriteFile("over.txt", text + "\n", 0600);
  const Result<Credentials> overfull = Credentials::Load(over);
  EXPECT_FALSE(overfull.ok());
  EXPECT_EQ(overfull.problem(), over + " is larger than 1 MiB");
}

TEST_F(CredentialsLoadTest, LineProblemsStartWithThePath) {
  const std::string path = WriteFile("users.txt", "# camera\nalice:secret\n", 0600);
  const Result<Credentials> loaded = Credentials::Load(path);
  EXPECT_FALSE(loaded.ok());
  EXPECT_TRUE(
      loaded.problem().starts_with(path + " line 2: the password field is not a crypt hash"))
      << loaded.problem();
}

}  // namespace
}  // namespace zv::test
