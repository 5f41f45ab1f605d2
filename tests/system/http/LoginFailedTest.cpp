// The worker tells of each refused login, with the client's address and the user name it gave,
// never the password; good logins and requests without credentials are not told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "auth/Credentials.h"
#include "auth/LoginGuard.h"
#include "net/Socket.h"
#include "tests/support/LoginRecorder.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/unit/auth/AuthorizationHeader.h"

namespace zv::test {
namespace {

// Sends `request` from `source` and returns the answer's status.
int StatusFrom(const char* source, std::uint16_t port, const std::string& request) {
  SysResult<FileDescriptor> socket = CreateTcpSocket();
  if (!socket.ok() || !Bind(socket.value, *IpAddress::Parse(source), 0).ok() ||
      !Connect(socket.value, *IpAddress::Parse("127.0.0.1"), port).ok() ||
      !Send(socket.value, request.data(), request.size()).ok()) {
    return 0;
  }
  std::string received;
  char buffer[1024];
  while (WaitReadable(socket.value, kIoTimeout).ok()) {
    const SysResult<std::size_t> got = Receive(socket.value, buffer, sizeof buffer);
    if (!got.ok() || got.value == 0) break;
    received.append(buffer, got.value);
  }
  return ParseResponse(received).status;
}

TEST(LoginFailed, IsToldWithTheAddressAndTheUserNameOnly) {
  // The password is "pass" (openssl passwd -6 -salt zvtestsalt pass).
  Result<Credentials> credentials = Credentials::FromText(
      "user:$6$zvtestsalt$x5zOKG2NdwDms0rdfoZzanBxUsNVnyQs3pUxS5KwPyvSYC1uNoDQfw981v1sHCEKShOgxer4"
      "urRyr2YsyN8Vd/\n",
      "users");
  ASSERT_TRUE(credentials.ok()) << credentials.problem();
  const auto events = std::make_shared<LoginRecorder>();
  StreamOptions options;
  options.http.snapshotPath = "/s.jpg";
  options.http.logins = std::make_shared<LoginGuard>(
      std::make_shared<const Credentials>(std::move(credentials.value())));
  options.events = events;
  RunningServer server(options);
  ASSERT_NE(server.Port(), 0);

  const auto request = [](std::string_view user, std::string_view password) {
    return RequestHead("GET", "/s.jpg",
                       "Authorization: " + BasicAuthorization(user, password) + "\r\n");
  };
  struct Case {
    const char* source;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1", request("user", "pass"), 200},
      {"127.0.0.1", RequestHead("GET", "/s.jpg"), 401},
      {"127.0.0.2", request("user", "secret-guess"), 401},
      {"127.0.0.3", request("mallory", "secret-guess"), 401},
      {"127.0.0.2", "GET /s.jpg HTTP/1.1\r\nAuthorization: Basic !!\r\n\r\n", 401},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusFrom(c.source, server.Port(), c.request), c.status) << c.request;
  }
  // Each worker tells before it answers, so every report is in.
  EXPECT_EQ(events->Failures(),
            (std::vector<std::string>{"127.0.0.2 user", "127.0.0.3 mallory", "127.0.0.2 "}));
}

}  // namespace
}  // namespace zv::test
