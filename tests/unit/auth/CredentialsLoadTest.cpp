// Password files on disk: only a regular file private to its owner, or one that users its access
// list names may only read, is loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "auth/Credentials.h"
#include "core/Constants.h"
#include "testing/ChildProcess.h"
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

// Runs a tool (setfacl, getfacl, chmod) to its end; what it printed, or nothing when it failed.
std::optional<std::string> RunTool(const std::vector<std::string>& argv) {
  const ProcessResult result = RunProcess(argv, std::chrono::seconds(30));
  if (!result.started || result.exitCode != 0) return std::nullopt;
  return result.out;
}

// A user and a group that are not the test's own: nobody and nogroup on Debian. The access list
// takes them by number, and the file's check names them so.
constexpr std::string_view kOtherId = "65534";

struct AclCase {
  std::string label;
  mode_t mode;
  // setfacl's options, the file's path added after them.
  std::vector<std::string> setfacl;
  // What follows the path in the problem, ending in the command that mends the file, to which
  // the path is added; empty when the file is taken.
  std::string expected;
  std::vector<std::string> mend;
};

std::vector<AclCase> AclCases() {
  const std::string id(kOtherId);
  return {
      {"0400, a named user may read", 0400, {"-m", "u:" + id + ":r"}, "", {}},
      {"0600, a named user may read", 0600, {"-m", "u:" + id + ":r"}, "", {}},
      {"0600, two named users may read", 0600, {"-m", "u:" + id + ":r,u:1:r"}, "", {}},
      {"a named user's writing taken away by the mask",
       0600,
       {"-n", "-m", "u:" + id + ":rw,m::r"},
       "",
       {}},
      {"a named group's reading taken away by the mask",
       0600,
       {"-n", "-m", "g:" + id + ":r,m::-"},
       "",
       {}},
      {"a named user may write",
       0600,
       {"-m", "u:" + id + ":rw"},
       " is writable by user " + id +
           " through its access list; let that user only read it with: setfacl -m u:" + id + ":r ",
       {"setfacl", "-m", "u:" + id + ":r"}},
      {"a named group may read",
       0600,
       {"-m", "u:" + id + ":r,g:" + id + ":r"},
       " is readable by group " + id +
           " through its access list; take that away with: setfacl -x g:" + id + " ",
       {"setfacl", "-x", "g:" + id}},
      {"the owning group may read beside a named user",
       0640,
       {"-m", "u:" + id + ":r"},
       " is readable by its group through its access list; take that away with: setfacl -m g::- ",
       {"setfacl", "-m", "g::-"}},
      {"others may read beside a named user",
       0604,
       {"-m", "u:" + id + ":r"},
       " is readable by other users (mode 0644); make it private to them with: chmod o= ",
       {"chmod", "o="}},
  };
}

TEST_F(CredentialsLoadTest, AFileNamedUsersMayOnlyReadIsPrivateEnough) {
  const std::string probe = WriteFile("probe.txt", "", 0600);
  if (!RunTool({"setfacl", "-m", "u:" + std::string(kOtherId) + ":r", probe}))
    GTEST_SKIP() << "setfacl cannot give this file system's files access lists";

  for (const AclCase& c : AclCases()) {
    SCOPED_TRACE(c.label);
    const std::string path = WriteFile(c.label + ".txt", AliceLine(), c.mode);
    std::vector<std::string> setfacl = {"setfacl"};
    setfacl.insert(setfacl.end(), c.setfacl.begin(), c.setfacl.end());
    setfacl.push_back(path);
    ASSERT_TRUE(RunTool(setfacl)) << "setfacl failed";
    const Result<Credentials> loaded = Credentials::Load(path);
    if (c.expected.empty()) {
      ASSERT_TRUE(loaded.ok()) << loaded.problem();
      EXPECT_TRUE(loaded.value().Accept(BasicAuthorization("alice", "secret")));
      continue;
    }
    EXPECT_FALSE(loaded.ok());
    std::string expected = path;
    expected += c.expected;
    expected += path;
    EXPECT_EQ(loaded.problem(), expected);

    // The advice mends the file, and takes nothing from the users the list lets read it.
    std::vector<std::string> mend = c.mend;
    mend.push_back(path);
    ASSERT_TRUE(RunTool(mend)) << "the advice's command failed";
    const Result<Credentials> mended = Credentials::Load(path);
    EXPECT_TRUE(mended.ok()) << mended.problem();
    const std::optional<std::string> list = RunTool({"getfacl", "-n", "-p", path});
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("user:" + std::string(kOtherId) + ":r"), std::string::npos) << *list;
    EXPECT_EQ(list->find("#effective:---"), std::string::npos) << *list;
  }
}

TEST_F(CredentialsLoadTest, AFileOfAnotherOwnerThatItsListLetsUsReadIsTaken) {
  // As systemd's LoadCredential= may leave it for a service: owned by another user, mode 0400,
  // and readable to the service's user through the file's access list.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string path = WriteFile("users.txt", AliceLine(), 0400);
  const std::string other(kOtherId);
  ASSERT_TRUE(RunTool({"chown", other + ":" + other, path}));
  if (!RunTool({"setfacl", "-m", "u:" + std::to_string(::geteuid()) + ":r", path}))
    GTEST_SKIP() << "setfacl cannot give this file system's files access lists";
  const Result<Credentials> loaded = Credentials::Load(path);
  ASSERT_TRUE(loaded.ok()) << loaded.problem();
  EXPECT_TRUE(loaded.value().Accept(BasicAuthorization("alice", "secret")));
}

}  // namespace
}  // namespace zv::test
