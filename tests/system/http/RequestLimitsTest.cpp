// The real program reading requests (here for --snapshot): a client that says nothing gets 408
// after the time limit, a head over the size limit 431, a malformed one 400 and an unknown
// method 405; each response arrives whole even when the client sent more than was read. Without
// any option, the program still streams at once to a client that says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "http/WireFormat.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/options/HeadlessProgram.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

// Options that make the program read each request.
std::vector<std::string> ReadsRequests() { return {"--snapshot", "/s.jpg"}; }

// A response the server ended the connection after: the status, its reason in the body, all of
// it as long as announced, and an orderly close rather than a reset.
void ExpectWholeRefusal(const HttpResponse& response, int status) {
  EXPECT_EQ(response.problem, "");
  EXPECT_EQ(response.status, status) << response.head;
  EXPECT_EQ(response.Field("Connection"), "close") << response.head;
  EXPECT_TRUE(response.BodyMatchesLength()) << response.head << response.body;
  EXPECT_TRUE(response.body.starts_with(std::to_string(status) + " ")) << response.body;
}

// Time to a 408, read to the end; no sleeping: the read waits for it.
TEST(RequestLimits, SilentClientGets408AfterFiveSeconds) {
  const HeadlessProgram program(ZV_PROGRAM, ReadsRequests());
  ASSERT_NE(program.Port(), 0) << "no address line: " << program.Line();
  const Clock::time_point start = Clock::now();
  const HttpResponse response = Exchange(program.Port(), "", std::chrono::seconds(30));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("a silent client got its response after %.2f s\n", seconds);
  ExpectWholeRefusal(response, 408);
  EXPECT_GE(seconds, 4.5);
  EXPECT_LT(seconds, 30.0);
}

TEST(RequestLimits, WithoutOptionsASilentClientGetsTheStreamAtOnce) {
  const HeadlessProgram program(ZV_PROGRAM, {});
  ASSERT_NE(program.Port(), 0) << "no address line: " << program.Line();
  const Clock::time_point start = Clock::now();
  LoopbackClient client(program.Port());
  ASSERT_TRUE(client.Connected());
  std::string head;
  // Were the request awaited, a 408 would come after five seconds instead.
  ASSERT_TRUE(ReadResponseHead(client, head));
  const double milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("without options, the stream's head came after %.2f ms\n", milliseconds);
  EXPECT_EQ(head, ResponseHead());
  StreamPart part;
  EXPECT_TRUE(ReadPart(client, part));
}

struct Refusal {
  const char* name;
  std::string request;
  int status;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusedRequest : public ::testing::TestWithParam<Refusal> {};

// The request, then 20 KB more that the server never reads as a request: it must read and drop
// them after its response, or closing with them unread would reset the connection and the
// client could lose the response.
TEST_P(RefusedRequest, GetsItsWholeResponseDespiteBytesLeftOver) {
  const HeadlessProgram program(ZV_PROGRAM, ReadsRequests());
  ASSERT_NE(program.Port(), 0) << "no address line: " << program.Line();
  const std::string leftOver(20 * 1024, 'x');
  const HttpResponse response = Exchange(program.Port(), GetParam().request + leftOver);
  ExpectWholeRefusal(response, GetParam().status);
  if (GetParam().status == 405) {
    EXPECT_EQ(response.Field("Allow"), "GET, HEAD, OPTIONS");
  }
}

// A field of 20 KB: the head passes the 8 KiB limit long before its end.
std::string OversizedHead() {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(20 * 1024, 'a') +
         "\r\n\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequest,
    ::testing::Values(Refusal{"HeadOver8KiB", OversizedHead(), 431},
                      Refusal{"NotHttp", "HELLO THERE\r\n\r\n", 400},
                      Refusal{"FieldWithoutColon", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
                      Refusal{"Delete", RequestHead("DELETE", "/"), 405},
                      Refusal{"Post", RequestHead("POST", "/", "Content-Length: 0\r\n"), 405}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace zv::test
