// --auth-file with real clients: curl and ffmpeg get the stream and the snapshot with the right
// credentials and a 401 that asks for them otherwise. The password file is a real one, hashed
// by htpasswd and private to its owner.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "tests/system/http/CurlRun.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/http/PasswordFile.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/RawVideoFile.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/options/HeadlessProgram.h"

namespace zv::test {
namespace {

constexpr const char* kSnapshotPath = "/s.jpg";
// Enough to see the stream go on from its first frame, in order.
constexpr int kFrames = 30;

// The program asking for credentials, with a snapshot path.
class CredentialsAsked : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    const PasswordFile passwords = MakePasswordFile(directory_.Path());
    ASSERT_FALSE(passwords.path.empty()) << passwords.problem;
    program_.emplace(ZV_PROGRAM, std::vector<std::string>{"--auth-file", passwords.path.string(),
                                                          "--snapshot", kSnapshotPath});
    ASSERT_NE(program_->Port(), 0) << "no address line: " << program_->Line();
  }

  [[nodiscard]] std::string Url(const std::string& path, const std::string& userInfo = "") const {
    return "http://" + userInfo + "127.0.0.1:" + std::to_string(program_->Port()) + path;
  }

  TempDirectory directory_;
  std::optional<HeadlessProgram> program_;
};

// What the refusal looks like: it names the scheme and realm, and arrives whole.
void ExpectRefusal(const HttpResponse& response) {
  EXPECT_EQ(response.status, 401) << response.head;
  EXPECT_EQ(response.Field("WWW-Authenticate"), "Basic realm=\"Zembroview\"") << response.head;
  EXPECT_TRUE(response.BodyMatchesLength()) << response.head << response.body;
  EXPECT_EQ(response.Field("Content-Type"), "text/plain; charset=utf-8");
}

struct CurlCase {
  const char* name;
  std::vector<std::string> credentials;  // curl's options for them
  int status;
};

void PrintTo(const CurlCase& curlCase, std::ostream* out) { *out << curlCase.name; }

class CurlCredentials : public CredentialsAsked, public ::testing::WithParamInterface<CurlCase> {};

TEST_P(CurlCredentials, SnapshotIsGivenOnlyForTheRightPassword) {
  std::vector<std::string> arguments = GetParam().credentials;
  arguments.push_back(Url(kSnapshotPath));
  const CurlRun curl = RunCurl(arguments, directory_.Path());
  ASSERT_TRUE(curl.run.started) << "curl is not installed";
  ASSERT_EQ(curl.run.exitCode, 0) << curl.run.err;
  ASSERT_EQ(curl.response.problem, "");
  if (GetParam().status == 401) {
    ExpectRefusal(curl.response);
    return;
  }
  EXPECT_EQ(curl.response.status, 200) << curl.response.head;
  EXPECT_EQ(curl.response.Field("Content-Type"), "image/jpeg");
  EXPECT_EQ(curl.response.Field("WWW-Authenticate"), std::nullopt);
  ASSERT_TRUE(curl.response.BodyMatchesLength()) << curl.response.head;
  const DecodedImage snapshot = DecodeJpeg(
      reinterpret_cast<const std::uint8_t*>(curl.response.body.data()), curl.response.body.size());
  EXPECT_TRUE(ShowsTestCard(snapshot));
  EXPECT_TRUE(ShowsFrameNumber(snapshot, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurlCredentials,
    ::testing::Values(CurlCase{"NoCredentials", {}, 401},
                      CurlCase{"WrongPassword", {"--user", "user:wrong"}, 401},
                      CurlCase{"UnknownUser", {"--user", "someone:pass"}, 401},
                      CurlCase{"RightCredentials", {"--user", "user:pass"}, 200}),
    [](const ::testing::TestParamInfo<CurlCase>& info) { return info.param.name; });

// The refusal does not depend on the path: the stream is refused like the snapshot.
TEST_F(CredentialsAsked, StreamWithoutCredentialsIsRefused) {
  ExpectRefusal(Exchange(program_->Port(), RequestHead("GET", "/")));
  ExpectRefusal(Exchange(program_->Port(), RequestHead("GET", "/", "Authorization: Basic \r\n")));
}

// ffmpeg takes the credentials from the URL; its frames show the card from the first frame of
// the connection that was let in, in order.
TEST_F(CredentialsAsked, FfmpegWithCredentialsInTheUrlReadsTheStream) {
  EXPECT_TRUE(FfmpegReadsNumberedCards(Url("/", "user:pass@"), directory_.Path(), kFrames));
}

// Without credentials ffmpeg fails on the 401, and the program goes on serving those who have
// them.
TEST_F(CredentialsAsked, FfmpegWithoutCredentialsFailsAndTheServerStaysUp) {
  const std::filesystem::path output = directory_.Path() / "frames.yuv";
  const ProcessResult decode = DecodeWithFfmpeg(Url("/"), output, kFrames);
  ASSERT_TRUE(decode.started) << "ffmpeg is not installed";
  EXPECT_FALSE(decode.timedOut);
  EXPECT_NE(decode.exitCode, 0);
  EXPECT_NE(decode.err.find("401"), std::string::npos) << decode.err;

  EXPECT_TRUE(program_->Running());
  const std::string authorization = "Authorization: " + std::string(kGoodAuthorization) + "\r\n";
  const HttpResponse snapshot =
      Exchange(program_->Port(), RequestHead("GET", kSnapshotPath, authorization));
  EXPECT_EQ(snapshot.problem, "");
  EXPECT_EQ(snapshot.status, 200) << snapshot.head;
  EXPECT_TRUE(snapshot.BodyMatchesLength()) << snapshot.head;
}

}  // namespace
}  // namespace zv::test
