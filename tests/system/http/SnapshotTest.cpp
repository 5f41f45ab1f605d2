// --snapshot with real clients: curl gets one JPEG of the card, frame 1, with the fields a
// single picture needs; HEAD gets the same head and no body; other paths still get the stream.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/WireFormat.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/CurlRun.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/options/HeadlessProgram.h"

namespace zv::test {
namespace {

constexpr const char* kSnapshotPath = "/s.jpg";

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(directory_.Path().empty());
    ASSERT_NE(program_.Port(), 0) << "no address line: " << program_.Line();
  }

  [[nodiscard]] std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(program_.Port()) + path;
  }

  TempDirectory directory_;
  HeadlessProgram program_{ZV_PROGRAM, {"--snapshot", kSnapshotPath}};
};

// The fields both GET and HEAD must carry, with their values. Content-Length is checked apart:
// each request draws its own frame, whose file may differ in length.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSnapshotFields{
    {{"Content-Type", "image/jpeg"}, {"Cache-Control", "no-store"}, {"Connection", "close"}}};

TEST_F(Snapshot, CurlGetsOneJpegOfTheCardShowingFrameOne) {
  const CurlRun curl = RunCurl({Url(kSnapshotPath)}, directory_.Path());
  ASSERT_TRUE(curl.run.started) << "curl is not installed";
  ASSERT_EQ(curl.run.exitCode, 0) << curl.run.err;
  const HttpResponse& response = curl.response;
  ASSERT_EQ(response.problem, "");
  EXPECT_EQ(response.status, 200) << response.head;
  for (const auto& [name, value] : kSnapshotFields) {
    EXPECT_EQ(response.Field(name), value) << response.head;
  }
  ASSERT_TRUE(response.BodyMatchesLength()) << response.head;

  const DecodedImage snapshot =
      DecodeJpeg(reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size());
  ASSERT_TRUE(snapshot.ok) << snapshot.error;
  EXPECT_EQ(snapshot.width, 640);
  EXPECT_EQ(snapshot.height, 400);
  EXPECT_TRUE(ShowsTestCard(snapshot));
  EXPECT_TRUE(ShowsFrameNumber(snapshot, 1));
  EXPECT_FALSE(ShowsFrameNumber(snapshot, 2));
}

// curl -I: the head a GET gets, and curl reads no body.
TEST_F(Snapshot, CurlHeadGetsTheSameFields) {
  const CurlRun curl = RunCurl({"-I", Url(kSnapshotPath)}, directory_.Path());
  ASSERT_TRUE(curl.run.started) << "curl is not installed";
  ASSERT_EQ(curl.run.exitCode, 0) << curl.run.err;
  const HttpResponse& response = curl.response;
  ASSERT_EQ(response.problem, "");
  EXPECT_EQ(response.status, 200) << response.head;
  for (const auto& [name, value] : kSnapshotFields) {
    EXPECT_EQ(response.Field(name), value) << response.head;
  }
  const std::optional<std::string> length = response.Field("Content-Length");
  ASSERT_TRUE(length.has_value()) << response.head;
  // A frame of the card is some tens of kilobytes.
  EXPECT_GT(std::stoul(*length), 10'000U);
  EXPECT_EQ(response.body, "");
}

// On the wire: after a HEAD's response head the server sends nothing more and closes.
TEST_F(Snapshot, HeadResponseEndsWithItsHead) {
  const HttpResponse response = Exchange(program_.Port(), RequestHead("HEAD", kSnapshotPath));
  EXPECT_EQ(response.problem, "");
  EXPECT_EQ(response.status, 200) << response.head;
  EXPECT_EQ(response.Field("Content-Type"), "image/jpeg");
  EXPECT_EQ(response.body.size(), 0U);
}

// A path other than the snapshot's gets the stream.
TEST_F(Snapshot, OtherPathsGetTheStream) {
  for (const std::string path : {"/", "/s.jpg.old", "/other"}) {
    LoopbackClient client(program_.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.SendAll(RequestHead("GET", path)));
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head)) << path;
    EXPECT_EQ(head, ResponseHead()) << path;
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part)) << path;
    const DecodedImage frame = DecodeJpeg(part.jpeg.data(), part.jpeg.size());
    EXPECT_TRUE(ShowsFrameNumber(frame, 1)) << path;
  }
}

// A query, as a page adds to have a fresh picture, does not change the path.
TEST_F(Snapshot, QueryAfterThePathStillGetsTheSnapshot) {
  const HttpResponse response =
      Exchange(program_.Port(), RequestHead("GET", std::string(kSnapshotPath) + "?t=12345"));
  EXPECT_EQ(response.problem, "");
  EXPECT_EQ(response.status, 200) << response.head;
  EXPECT_EQ(response.Field("Content-Type"), "image/jpeg");
  EXPECT_TRUE(response.BodyMatchesLength()) << response.head;
}

}  // namespace
}  // namespace zv::test
