// SIGHUP under --auth-file reads the password file again: a changed file's users replace the old
// ones; a file that cannot be used (broken, removed, readable by others) leaves the old users
// working and says why in one line. Without --auth-file, SIGHUP still ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/system/http/AuthProgram.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/unit/auth/AuthorizationHeader.h"
#include "tests/unit/auth/HashTools.h"

namespace zv::test {
namespace {

constexpr const char* kSnapshotPath = "/s.jpg";
constexpr std::chrono::seconds kLineTimeout{20};

// The status of a snapshot asked for with `user` and `password`.
int SnapshotStatus(std::uint16_t port, std::string_view user, std::string_view password) {
  const std::string fields = "Authorization: " + BasicAuthorization(user, password) + "\r\n";
  return Exchange(port, RequestHead("GET", kSnapshotPath, fields)).status;
}

class Reload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    path_ = directory_.Path() / "users";
    const std::string alice = MakeHash(HashTool::OpensslSha512, "apple");
    ASSERT_FALSE(alice.empty());
    ASSERT_TRUE(WritePrivateFile(path_, "alice:" + alice + "\n"));
    program_.emplace(ZV_PROGRAM, std::vector<std::string>{"--auth-file", path_.string(),
                                                          "--snapshot", kSnapshotPath});
    ASSERT_NE(program_->Port(), 0);
    ASSERT_EQ(SnapshotStatus(program_->Port(), "alice", "apple"), 200);
  }

  // Sends SIGHUP and returns the line that ends what it makes the program write: the file's
  // warnings, if it has any, come before it.
  std::string Hangup() {
    const std::size_t before = program_->WaitForErrorLines(0, std::chrono::milliseconds(0)).size();
    EXPECT_EQ(::kill(program_->Pid(), SIGHUP), 0);
    std::vector<std::string> lines;
    const bool told = WaitUntil(
        [&] {
          lines = program_->WaitForErrorLines(before + 1, std::chrono::milliseconds(0));
          return std::any_of(
              lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
              lines.end(), [](const std::string& line) {
                return line.starts_with("zembroview: reloaded ") ||
                       line.starts_with("zembroview: SIGHUP: ");
              });
        },
        kLineTimeout);
    EXPECT_TRUE(told) << "the program did not tell what the signal did";
    EXPECT_TRUE(program_->Running());
    lines_ = std::vector<std::string>(
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end());
    return lines_.empty() ? std::string() : lines_.back();
  }

  TempDirectory directory_;
  std::filesystem::path path_;
  // What the last Hangup made the program write.
  std::vector<std::string> lines_;
  std::optional<AuthProgram> program_;
};

TEST_F(Reload, AChangedFileReplacesTheUsers) {
  const std::string bob = MakeHash(HashTool::MkpasswdYescrypt, "banana");
  const std::string carol = MakeHash(HashTool::HtpasswdBcrypt, "cherry");
  ASSERT_FALSE(bob.empty());
  ASSERT_FALSE(carol.empty());
  ASSERT_TRUE(WritePrivateFile(path_, "bob:" + bob + "\ncarol:" + carol + "\n"));
  const std::string line = Hangup();
  EXPECT_EQ(line, "zembroview: reloaded " + path_.string() + ": 2 users");
  EXPECT_EQ(SnapshotStatus(program_->Port(), "bob", "banana"), 200);
  EXPECT_EQ(SnapshotStatus(program_->Port(), "carol", "cherry"), 200);
  EXPECT_EQ(SnapshotStatus(program_->Port(), "alice", "apple"), 401);
}

struct BadFileCase {
  const char* name;
  std::function<bool(const std::filesystem::path&)> spoil;
  // What the line must say of the file, after its name.
  const char* says;
};

void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class BadFile : public Reload, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFile, KeepsTheUsersLoadedBeforeAndSaysWhy) {
  ASSERT_TRUE(GetParam().spoil(path_));
  const std::string line = Hangup();
  EXPECT_EQ(lines_.size(), 1U) << "one line, and no more";
  EXPECT_TRUE(line.starts_with("zembroview: SIGHUP: " + path_.string())) << line;
  EXPECT_NE(line.find(GetParam().says), std::string::npos) << line;
  EXPECT_TRUE(line.ends_with("; keeping the users loaded before")) << line;
  EXPECT_EQ(SnapshotStatus(program_->Port(), "alice", "apple"), 200);
  EXPECT_EQ(SnapshotStatus(program_->Port(), "alice", "pear"), 401);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFile,
                         ::testing::Values(BadFileCase{"Broken",
                                                       [](const std::filesystem::path& path) {
                                                         return WritePrivateFile(
                                                             path,
                                                             "bob:$6$nosuchhash\nno colon here\n");
                                                       },
                                                       " line "},
                                           BadFileCase{"Removed",
                                                       [](const std::filesystem::path& path) {
                                                         return std::filesystem::remove(path);
                                                       },
                                                       ": "},
                                           BadFileCase{"ReadableByOthers",
                                                       [](const std::filesystem::path& path) {
                                                         return ::chmod(path.c_str(), 0644) == 0;
                                                       },
                                                       ": "}),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) {
                           return info.param.name;
                         });

// Without a password file there is nothing to read again: SIGHUP ends the program as it ends
// any program that does not take it (the shell's status 129).
TEST(ReloadWithoutAuthFile, SighupEndsTheProgram) {
  AuthProgram program(ZV_PROGRAM, {});
  ASSERT_NE(program.Port(), 0);
  ASSERT_EQ(::kill(program.Pid(), SIGHUP), 0);
  const std::optional<int> status = program.Process().WaitForExit(kLineTimeout);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGHUP);
  EXPECT_EQ(128 + WTERMSIG(*status), 129);
}

}  // namespace
}  // namespace zv::test
