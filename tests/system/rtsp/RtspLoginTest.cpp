// The RTSP server under a password file, request by request: every request needs right Basic
// credentials, a refusal is a 401 that names the realm and is told to the server's events with
// the user name alone, and a client accepted once is not asked to pay a hash per request.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "auth/Credentials.h"
#include "auth/LoginGuard.h"
#include "core/Constants.h"
#include "net/IpAddress.h"
#include "rtsp/GMainLoopThread.h"
#include "rtsp/RtspServer.h"
#include "tests/support/LoginRecorder.h"
#include "tests/system/rtsp/RtspExchange.h"
#include "tests/unit/auth/AuthorizationHeader.h"

namespace zv::test {
namespace {

// The user "user" with the password "pass" (openssl passwd -6 -salt zvtestsalt pass).
constexpr const char* kUsers =
    "user:$6$zvtestsalt$x5zOKG2NdwDms0rdfoZzanBxUsNVnyQs3pUxS5KwPyvSYC1uNoDQfw981v1sHCEKShOgxer4"
    "urRyr2YsyN8Vd/\n";

class RtspLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Credentials> credentials = Credentials::FromText(kUsers, "users");
    ASSERT_TRUE(credentials.ok()) << credentials.problem();
    RtspOptions options;
    // No back-off: the table's wrong logins would otherwise make the right ones wait.
    LoginLimits limits;
    limits.backoff.first = std::chrono::milliseconds(0);
    options.logins = std::make_shared<LoginGuard>(
        std::make_shared<const Credentials>(std::move(credentials.value())), limits);
    options.events = events_;
    Result<std::unique_ptr<RtspServer>> listening =
        RtspServer::Listen(loop_, *IpAddress::Parse("127.0.0.1"), 0, options);
    ASSERT_TRUE(listening.ok()) << listening.problem();
    server_ = std::move(listening.value());
  }

  std::shared_ptr<LoginRecorder> events_ = std::make_shared<LoginRecorder>();
  GMainLoopThread loop_;
  std::unique_ptr<RtspServer> server_;
};

struct LoginCase {
  std::string name;
  std::string fields;
  int status;
  // What the events were told: "" when nothing.
  std::string failure;
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class RtspLoginTable : public RtspLogin, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(RtspLoginTable, AnswersEachRequestByItsCredentials) {
  const LoginCase& c = GetParam();
  for (const char* method : {"OPTIONS", "DESCRIBE"}) {
    RtspExchange rtsp(server_->Port());
    ASSERT_TRUE(rtsp.Connected());
    const RtspResponse response = rtsp.Request(method, "/", c.fields);
    ASSERT_TRUE(response.complete) << method;
    EXPECT_EQ(response.status, c.status) << method << "\n" << response.head;
    if (c.status == 401) {
      EXPECT_EQ(FieldOf(response.head, "WWW-Authenticate"),
                "Basic realm=\"" + std::string(kAuthRealm) + "\"")
          << response.head;
    }
  }
  const std::vector<std::string> failures = events_->Failures();
  if (c.failure.empty()) {
    EXPECT_TRUE(failures.empty()) << failures.front();
  } else {
    EXPECT_EQ(failures, std::vector<std::string>(2, c.failure));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, RtspLoginTable,
    ::testing::Values(
        LoginCase{"Right", "Authorization: " + BasicAuthorization("user", "pass") + "\r\n", 200,
                  ""},
        LoginCase{"None", "", 401, ""},
        LoginCase{"WrongPassword", "Authorization: " + BasicAuthorization("user", "Pass") + "\r\n",
                  401, "127.0.0.1 user"},
        LoginCase{"UnknownUser", "Authorization: " + BasicAuthorization("mallory", "pass") + "\r\n",
                  401, "127.0.0.1 mallory"},
        LoginCase{"NotBasic", "Authorization: Digest username=\"user\"\r\n", 401, "127.0.0.1 "}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return info.param.name; });

// A whole session's requests with right credentials: each is served, over the one connection
// whose first request was checked; a request without them on that connection is still refused.
TEST_F(RtspLogin, ServesAWholeSessionWithRightCredentials) {
  const std::string authorization = "Authorization: " + BasicAuthorization("user", "pass") + "\r\n";
  RtspExchange rtsp(server_->Port());
  ASSERT_TRUE(rtsp.Connected());
  ASSERT_EQ(rtsp.Request("DESCRIBE", "/", authorization + "Accept: application/sdp\r\n").status,
            200);
  const RtspResponse setup = rtsp.Request(
      "SETUP", "/stream=0", authorization + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  ASSERT_EQ(setup.status, 200) << setup.head;
  const std::string field = FieldOf(setup.head, "Session");
  const std::string session = "Session: " + field.substr(0, field.find(';')) + "\r\n";
  EXPECT_EQ(rtsp.Request("PLAY", "/", session).status, 401);
  EXPECT_EQ(rtsp.Request("PLAY", "/", authorization + session).status, 200);
  EXPECT_EQ(server_->SessionCount(), 1U);
  EXPECT_TRUE(events_->Failures().empty());
}

}  // namespace
}  // namespace zv::test
