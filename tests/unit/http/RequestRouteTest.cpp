// What a connection is answered, for each kind of request head and each option.
#include "http/RequestRoute.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "auth/LoginGuard.h"

namespace zv {
namespace {

// The head of `bytes`, which must be a complete one.
RequestHead HeadOf(std::string_view bytes) {
  HttpRequestParser parser;
  EXPECT_EQ(parser.Feed(bytes), HeadState::Complete) << bytes;
  return parser.Head();
}

struct Case {
  const char* request;
  Answer answer;
  Body body = Body::Sent;
  HttpStatus status = HttpStatus::BadRequest;
  // The user name of a failed login the route tells; null: none.
  const char* failedUser = nullptr;
};

// A client of 127.0.0.1 that stays until it is answered.
Requester StayingClient() {
  return {*IpAddress::Parse("127.0.0.1"), [](std::chrono::milliseconds /*wait*/) { return false; }};
}

Route RouteRequest(RequestEnd end, const RequestHead& head, const HttpFeatures& features) {
  return zv::RouteRequest(end, head, features, StayingClient());
}

void ExpectRoutes(const HttpFeatures& features, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Route route = RouteRequest(RequestEnd::Complete, HeadOf(c.request), features);
    EXPECT_EQ(route.answer, c.answer) << c.request;
    EXPECT_EQ(route.failedUser,
              c.failedUser ? std::optional<std::string>(c.failedUser) : std::nullopt)
        << c.request;
    EXPECT_EQ(route.body, c.body) << c.request;
    if (c.answer == Answer::Status) {
      EXPECT_EQ(route.status, c.status) << c.request;
    }
  }
}

TEST(RequestRoute, HowTheReadingEndedDecidesFirst) {
  HttpFeatures features;
  features.corsOrigin = "*";
  const RequestHead any = HeadOf("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(RouteRequest(RequestEnd::Closed, any, features).answer, Answer::Nothing);
  const std::pair<RequestEnd, HttpStatus> refusals[] = {
      {RequestEnd::Malformed, HttpStatus::BadRequest},
      {RequestEnd::TooLarge, HttpStatus::HeaderFieldsTooLarge},
      {RequestEnd::TimedOut, HttpStatus::RequestTimeout},
  };
  for (const auto& [end, status] : refusals) {
    const Route route = RouteRequest(end, any, features);
    EXPECT_EQ(route.answer, Answer::Status);
    EXPECT_EQ(route.status, status);
  }
}

TEST(RequestRoute, MethodsAndPaths) {
  HttpFeatures features;
  features.snapshotPath = "/s.jpg";
  ExpectRoutes(
      features,
      {
          {"GET / HTTP/1.1\r\n\r\n", Answer::Stream},
          {"GET /video.mjpg HTTP/1.0\r\n\r\n", Answer::Stream},
          {"HEAD / HTTP/1.1\r\n\r\n", Answer::Stream, Body::Omitted},
          {"GET /s.jpg HTTP/1.1\r\n\r\n", Answer::Snapshot},
          {"GET /s.jpg?t=1 HTTP/1.1\r\n\r\n", Answer::Snapshot},
          {"GET http://h/s.jpg HTTP/1.1\r\n\r\n", Answer::Snapshot},
          {"HEAD /s.jpg HTTP/1.1\r\n\r\n", Answer::Snapshot, Body::Omitted},
          // Paths are compared exactly.
          {"GET /S.JPG HTTP/1.1\r\n\r\n", Answer::Stream},
          {"GET /s.jpg/ HTTP/1.1\r\n\r\n", Answer::Stream},
          {"GET /s.jpgx HTTP/1.1\r\n\r\n", Answer::Stream},
          {"OPTIONS /s.jpg HTTP/1.1\r\n\r\n", Answer::Status, Body::Sent, HttpStatus::NoContent},
          {"POST / HTTP/1.1\r\n\r\n", Answer::Status, Body::Sent, HttpStatus::MethodNotAllowed},
          {"DELETE /s.jpg HTTP/1.1\r\n\r\n", Answer::Status, Body::Sent,
           HttpStatus::MethodNotAllowed},
          {"PUT / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx", Answer::Status, Body::Sent,
           HttpStatus::MethodNotAllowed},
      });
  // Without the option the snapshot's path is just another path of the stream.
  ExpectRoutes(HttpFeatures{}, {{"GET /s.jpg HTTP/1.1\r\n\r\n", Answer::Stream}});
}

TEST(RequestRoute, CredentialsAreAskedForBeforeAnyPicture) {
  // The password is "pass" (openssl passwd -6 -salt zvtestsalt pass).
  Result<Credentials> credentials = Credentials::FromText(
      "user:$6$zvtestsalt$x5zOKG2NdwDms0rdfoZzanBxUsNVnyQs3pUxS5KwPyvSYC1uNoDQfw981v1sHCEKShOgxer4"
      "urRyr2YsyN8Vd/\n",
      "users");
  ASSERT_TRUE(credentials.ok()) << credentials.problem();

  // Without the back-off, so that the wrong password does not hold up the cases after it.
  LoginLimits limits;
  limits.backoff.first = std::chrono::milliseconds(0);
  HttpFeatures features;
  features.snapshotPath = "/s.jpg";
  features.logins = std::make_shared<LoginGuard>(
      std::make_shared<const Credentials>(std::move(credentials.value())), limits);
  const HttpStatus refused = HttpStatus::Unauthorized;
  ExpectRoutes(
      features,
      {
          {"GET / HTTP/1.1\r\n\r\n", Answer::Status, Body::Sent, refused},
          {"GET /s.jpg HTTP/1.1\r\n\r\n", Answer::Status, Body::Sent, refused},
          {"HEAD /s.jpg HTTP/1.1\r\n\r\n", Answer::Status, Body::Omitted, refused},
          // user:wrong
          {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n", Answer::Status,
           Body::Sent, refused, "user"},
          // someone:pass, a user the file does not have
          {"GET / HTTP/1.1\r\nAuthorization: Basic c29tZW9uZTpwYXNz\r\n\r\n", Answer::Status,
           Body::Sent, refused, "someone"},
          // Credentials that cannot be read are a failed login without a user name.
          {"GET / HTTP/1.1\r\nAuthorization: Basic !!\r\n\r\n", Answer::Status, Body::Sent, refused,
           ""},
          // user:pass
          {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n", Answer::Stream},
          {"GET /s.jpg HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n", Answer::Snapshot},
          {"HEAD /s.jpg HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n", Answer::Snapshot,
           Body::Omitted},
          // A browser's preflight never carries credentials.
          {"OPTIONS / HTTP/1.1\r\nOrigin: http://a\r\n\r\n", Answer::Status, Body::Sent,
           HttpStatus::NoContent},
      });
}

// A client that leaves while its network's back-off holds its check is answered nothing, and
// its check is not made.
TEST(RequestRoute, AClientGoneWhileItsLoginWaitsIsAnsweredNothing) {
  Result<Credentials> credentials = Credentials::FromText(
      "user:$6$zvtestsalt$x5zOKG2NdwDms0rdfoZzanBxUsNVnyQs3pUxS5KwPyvSYC1uNoDQfw981v1sHCEKShOgxer4"
      "urRyr2YsyN8Vd/\n",
      "users");
  ASSERT_TRUE(credentials.ok()) << credentials.problem();
  HttpFeatures features;
  features.logins = std::make_shared<LoginGuard>(
      std::make_shared<const Credentials>(std::move(credentials.value())));
  const IpAddress client = *IpAddress::Parse("127.0.0.2");
  const RequestHead wrong =
      HeadOf("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n\r\n");
  const Route first =
      zv::RouteRequest(RequestEnd::Complete, wrong, features, {client, [](auto) { return false; }});
  EXPECT_EQ(first.status, HttpStatus::Unauthorized);
  EXPECT_EQ(features.logins->Backoff().Failures(client), 1);

  std::chrono::milliseconds asked{0};
  const Route second = zv::RouteRequest(RequestEnd::Complete, wrong, features,
                                        {client, [&](std::chrono::milliseconds wait) {
                                           asked = wait;
                                           return true;
                                         }});
  EXPECT_EQ(second.answer, Answer::Nothing);
  EXPECT_EQ(second.failedUser, std::nullopt);
  EXPECT_GT(asked, std::chrono::milliseconds(0));
  // Not made, so not counted.
  EXPECT_EQ(features.logins->Backoff().Failures(client), 1);
}

}  // namespace
}  // namespace zv
