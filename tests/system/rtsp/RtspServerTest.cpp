// The RTSP server as a plain client sees it, request by request: what it describes and where,
// what it does with bytes that are not RTSP, and a port it cannot take. It runs in every build,
// the sanitizer builds too, so that starting and stopping the server and its main loop are
// checked there for leaks and races.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <ostream>
#include <string>

#include "net/IpAddress.h"
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspServer.h"
#include "tests/support/Loopback.h"
#include "tests/system/rtsp/RtspExchange.h"

namespace zv::test {
namespace {

IpAddress Loopback() { return *IpAddress::Parse("127.0.0.1"); }

class RtspServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<RtspServer>> listening =
        RtspServer::Listen(loop_, Loopback(), 0, RtspOptions{});
    ASSERT_TRUE(listening.ok()) << listening.problem();
    server_ = std::move(listening.value());
    ASSERT_NE(server_->Port(), 0);
  }

  GMainLoopThread loop_;
  std::unique_ptr<RtspServer> server_;
};

struct DescribeCase {
  std::string path;
  int status;
};

void PrintTo(const DescribeCase& c, std::ostream* out) { *out << c.path << " " << c.status; }

class RtspDescribe : public RtspServerTest, public ::testing::WithParamInterface<DescribeCase> {};

// The card is at "/" alone: the library's mount points would take "/" as the prefix of every
// path, so anything else must be refused by the server's own check.
TEST_P(RtspDescribe, DescribesTheCardAtTheRootAndNowhereElse) {
  RtspExchange rtsp(server_->Port());
  ASSERT_TRUE(rtsp.Connected());
  const RtspResponse response =
      rtsp.Request("DESCRIBE", GetParam().path, "Accept: application/sdp\r\n");
  ASSERT_TRUE(response.complete) << response.head;
  EXPECT_EQ(response.status, GetParam().status) << response.head;
  if (GetParam().status == 200) {
    EXPECT_NE(response.body.find("m=video 0 RTP/AVP 26"), std::string::npos) << response.body;
    EXPECT_NE(response.body.find("a=control:stream=0"), std::string::npos) << response.body;
  } else {
    EXPECT_EQ(response.body.find("m=video"), std::string::npos) << response.body;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, RtspDescribe,
                         ::testing::Values(DescribeCase{"/", 200}, DescribeCase{"/other", 404},
                                           DescribeCase{"/stream=0", 404},
                                           DescribeCase{"/a/b", 404},
                                           DescribeCase{"/stream=1", 404}));

// A SETUP of a path that is not the card's stream is refused too, even without a DESCRIBE.
TEST_F(RtspServerTest, SetsUpNothingBeyondTheCardsStream) {
  RtspExchange rtsp(server_->Port());
  ASSERT_TRUE(rtsp.Connected());
  const RtspResponse response = rtsp.Request("SETUP", "/other/stream=0",
                                             "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  ASSERT_TRUE(response.complete) << response.head;
  EXPECT_EQ(response.status, 404) << response.head;
  EXPECT_EQ(server_->SessionCount(), 0U);
}

struct BadInput {
  std::string name;
  std::string bytes;
  // How the answer starts; empty: the connection is closed without one.
  std::string answer;
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class RtspBadInput : public RtspServerTest, public ::testing::WithParamInterface<BadInput> {};

// Bytes that are not a whole RTSP request get an answer or a close, and neither the HTTP stream
// beside the server nor a new RTSP client notices.
TEST_P(RtspBadInput, IsAnsweredOrClosedWhileTheOthersGoOn) {
  RunningServer http;
  LoopbackClient viewer(http.Port());
  std::string head;
  ASSERT_TRUE(ReadResponseHead(viewer, head));

  RtspExchange bad(server_->Port());
  ASSERT_TRUE(bad.Connected());
  // The peer may close before it has read everything; what was sent does not matter then.
  (void)bad.Client().SendAll(GetParam().bytes);
  // Half a request is ended by the client, as a client that gives up would.
  ::shutdown(bad.Client().Socket().Get(), SHUT_WR);
  std::string answer;
  EXPECT_TRUE(bad.Client().ReadToEnd(answer))
      << "not closed within the time-out: " << answer.substr(0, 200);
  if (GetParam().answer.empty()) {
    EXPECT_EQ(answer, "");
  } else {
    EXPECT_EQ(answer.substr(0, GetParam().answer.size() + 2), GetParam().answer + "\r\n")
        << answer.substr(0, 200);
  }

  StreamPart part;
  EXPECT_TRUE(ReadPart(viewer, part));
  RtspExchange good(server_->Port());
  ASSERT_TRUE(good.Connected());
  EXPECT_EQ(good.Request("DESCRIBE", "/").status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RtspBadInput,
    ::testing::Values(
        BadInput{"Garbage", std::string("\x16\x03\x01\x02\x00garbage\r\n\r\n", 16),
                 "RTSP/1.0 400 Bad Request"},
        BadInput{"HalfRequest", "DESCRIBE rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 1\r\n", ""},
        // The library reads a long field whole and answers the request.
        BadInput{
            "HugeHeader",
            "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\nX-Big: " + std::string(256 * 1024, 'a') + "\r\n\r\n",
            "RTSP/1.0 200 OK"},
        // HTTP reaches the library's RTSP-over-HTTP tunnel, which wants its own fields.
        BadInput{"HttpRequest", "GET / HTTP/1.1\r\nHost: x\r\n\r\n",
                 "HTTP/1.1 503 Service Unavailable"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// A port another socket holds is a failure to start, with the library's reason.
TEST_F(RtspServerTest, APortInUseIsRefusedWithTheReason) {
  const Result<std::unique_ptr<RtspServer>> second =
      RtspServer::Listen(loop_, Loopback(), server_->Port(), RtspOptions{});
  ASSERT_FALSE(second.ok());
  EXPECT_FALSE(second.problem().empty());
}

}  // namespace
}  // namespace zv::test
