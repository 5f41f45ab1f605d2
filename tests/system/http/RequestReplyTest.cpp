// What a client gets for what it sends, over real sockets, once an option makes the server read
// the request: every reply is complete and readable before the connection closes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "http/WireFormat.h"
#include "server/StreamOptions.h"
#include "tests/support/Loopback.h"

namespace zv::test {
namespace {

using namespace std::chrono_literals;

// Shorter than the program's 5 s, so that the time-out cases do not hold the suite up.
constexpr std::chrono::milliseconds kTimeLimit{1000};

StreamOptions Options() {
  StreamOptions options;
  // Moved in rather than assigned from literals, which GCC 12 wrongly warns about here.
  options.http.snapshotPath = std::string("/s.jpg");
  options.http.corsOrigin = std::string("*");
  options.http.requestTimeLimit = kTimeLimit;
  return options;
}

std::string StatusLine(std::string_view reply) {
  return std::string(reply.substr(0, reply.find("\r\n")));
}

class RequestReplyTest : public ::testing::Test {
 protected:
  RunningServer server_{Options()};
};

TEST_F(RequestReplyTest, EndingReplies) {
  const std::string longLine = "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n";
  const std::string longField = "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* statusLine;
  };
  const Case cases[] = {
      {"missing version", "GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"NUL in the target", std::string("GET /\0 HTTP/1.1\r\n\r\n", 19),
       "HTTP/1.1 400 Bad Request"},
      {"NUL in a field", std::string("GET / HTTP/1.1\r\nA: \0\r\n\r\n", 24),
       "HTTP/1.1 400 Bad Request"},
      {"garbage, and more after it", "\x16\x03\x01 garbage\r\n\r\n" + std::string(3000, 'z'),
       "HTTP/1.1 400 Bad Request"},
      {"request line over the limit", longLine, "HTTP/1.1 431 Request Header Fields Too Large"},
      // More than the limit is sent; what the server did not read must not reset the reply.
      {"field over the limit", longField, "HTTP/1.1 431 Request Header Fields Too Large"},
      {"POST with a body", "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd",
       "HTTP/1.1 405 Method Not Allowed"},
      {"preflight", "OPTIONS /s.jpg HTTP/1.1\r\nOrigin: http://a\r\n\r\n",
       "HTTP/1.1 204 No Content"},
      {"HTTP/2 in HTTP/1 form", "GET / HTTP/2.0\r\n\r\n",
       "HTTP/1.1 505 HTTP Version Not Supported"},
      {"head never ends", "GET / HTTP/1.1\r\nHost: a\r\n", "HTTP/1.1 408 Request Timeout"},
      {"nothing at all", "", "HTTP/1.1 408 Request Timeout"},
  };
  for (const Case& c : cases) {
    LoopbackClient client(server_.Port());
    ASSERT_TRUE(client.Connected()) << c.name;
    ASSERT_TRUE(client.SendAll(c.request)) << c.name;
    std::string reply;
    ASSERT_TRUE(client.ReadToEnd(reply)) << c.name << ": no orderly end after " << reply;
    EXPECT_EQ(StatusLine(reply), c.statusLine) << c.name;
    // Every reply carries the CORS field, and its body is exactly as long as it says.
    EXPECT_NE(reply.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << c.name;
    const std::size_t bodyStart = reply.find("\r\n\r\n") + 4;
    const std::size_t lengthAt = reply.find("Content-Length: ");
    const std::size_t length =
        lengthAt == std::string::npos ? 0 : std::stoul(reply.substr(lengthAt + 16));
    EXPECT_EQ(reply.size() - bodyStart, length) << c.name;
  }
}

TEST_F(RequestReplyTest, StreamsForAnyOtherPathEvenWithBareLineFeeds) {
  for (const std::string_view request :
       {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", "GET /video?x=1 HTTP/1.0\n\n"}) {
    LoopbackClient client(server_.Port());
    ASSERT_TRUE(client.SendAll(request));
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head)) << request;
    EXPECT_EQ(head, ResponseHead("Access-Control-Allow-Origin: *\r\n")) << request;
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part)) << request;
    EXPECT_EQ(part.head, PartHead(PartPrefix::None, part.jpeg.size())) << request;
  }
}

TEST_F(RequestReplyTest, PipelinedRequestsGetOneReplyForTheFirst) {
  LoopbackClient client(server_.Port());
  ASSERT_TRUE(
      client.SendAll("GET /s.jpg HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\nPOST / HTTP/1.1\r\n\r\n"));
  std::string reply;
  ASSERT_TRUE(client.ReadToEnd(reply));
  const std::size_t bodyStart = reply.find("\r\n\r\n") + 4;
  ASSERT_NE(bodyStart, std::string::npos + 4);
  EXPECT_EQ(reply.substr(0, bodyStart),
            SnapshotHead(reply.size() - bodyStart, "Access-Control-Allow-Origin: *\r\n"));
  EXPECT_EQ(reply.substr(bodyStart, 2), "\xFF\xD8");
  EXPECT_EQ(reply.substr(reply.size() - 2), "\xFF\xD9");
}

TEST_F(RequestReplyTest, HeadGetsTheHeadAlone) {
  for (const char* request :
       {"HEAD /s.jpg HTTP/1.1\r\n\r\n", "HEAD / HTTP/1.1\r\n\r\n", "HEAD / HTTP/3.0\r\n\r\n"}) {
    const std::string_view path = request;
    LoopbackClient client(server_.Port());
    ASSERT_TRUE(client.SendAll(request));
    std::string reply;
    ASSERT_TRUE(client.ReadToEnd(reply)) << path;
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(reply.substr(reply.size() - 4), "\r\n\r\n") << path;
    EXPECT_EQ(reply.find("\r\n\r\n"), reply.size() - 4) << path;
  }
}

// A client that drips its head a byte at a time gets no more time than one that sends nothing.
TEST_F(RequestReplyTest, SlowDripIsCutAtTheTimeLimit) {
  LoopbackClient client(server_.Port());
  const std::string request = "GET / HTTP/1.1\r\nUser-Agent: " + std::string(100, 'd') + "\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  std::size_t sent = 0;
  // A byte every 50 ms: the whole head would take over 6 s, far beyond the limit. The loop ends
  // when the server closes (the send fails) or the head is out.
  while (sent < request.size() && client.SendAll(request.substr(sent, 1))) {
    ++sent;
    std::this_thread::sleep_for(50ms);
    if (std::chrono::steady_clock::now() - start > 4 * kTimeLimit) break;
  }
  std::string reply;
  client.ReadToEnd(reply);
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 408 Request Timeout");
  EXPECT_LT(sent, request.size());
}

}  // namespace
}  // namespace zv::test
