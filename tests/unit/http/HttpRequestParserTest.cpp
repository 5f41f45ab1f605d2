// Request heads as clients send them, whole and in pieces, through the parser.
#include "http/HttpRequestParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// One request and what the parser must make of it. The members after state matter only for a
// Complete head, so cases that end otherwise leave them at their defaults.
struct Case {
  const char* name;
  std::string bytes;
  HeadState state;
  const char* method = "";
  const char* path = "";
  std::vector<HeaderField> fields = {};
  unsigned versionMajor = 1;
};

std::vector<Case> Cases() {
  using enum HeadState;
  // The cases named for a NUL give the string's length, 21 for the one in the target, because a
  // plain literal would end at the NUL. The expected values also fix some finer rules: spaces
  // before a field value are dropped but those after it stay, as in "v  ", and an absolute target
  // is reduced to its path, without host or query.
  return {
      {"curl",
       "GET /snapshot.jpg HTTP/1.1\r\nHost: 127.0.0.1:8082\r\nUser-Agent: curl/7.88.1\r\n"
       "Accept: */*\r\n\r\n",
       Complete,
       "GET",
       "/snapshot.jpg",
       {{"Host", "127.0.0.1:8082"}, {"User-Agent", "curl/7.88.1"}, {"Accept", "*/*"}}},
      {"query and fragment are not the path", "GET /snapshot.jpg?t=17#x HTTP/1.0\r\n\r\n", Complete,
       "GET", "/snapshot.jpg"},
      {"absolute form",
       "GET http://127.0.0.1:8082/s.jpg?x HTTP/1.1\r\nHost: a\r\n\r\n",
       Complete,
       "GET",
       "/s.jpg",
       {{"Host", "a"}}},
      {"bare LF ends lines",
       "HEAD / HTTP/1.1\nHost: a\n\n",
       Complete,
       "HEAD",
       "/",
       {{"Host", "a"}}},
      {"empty value and odd spacing",
       "OPTIONS / HTTP/1.1\r\nX-Empty:\r\nX-Sp:   v  \r\n\r\n",
       Complete,
       "OPTIONS",
       "/",
       {{"X-Empty", ""}, {"X-Sp", "v  "}}},
      {"POST with a body: only the head",
       "POST /up HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
       Complete,
       "POST",
       "/up",
       {{"Content-Length", "5"}}},
      {"pipelined: the first head only", "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", Complete,
       "GET", "/a"},
      {"not yet ended", "GET / HTTP/1.1\r\nHost: a\r\n", Incomplete},
      {"nothing", "", Incomplete},
      // A request line without a version is HTTP/0.9's; the server refuses it.
      {"missing version", "GET /\r\n\r\n", Complete, "GET", "/", {}, 0},
      {"unknown method", "BREW /pot HTTP/1.1\r\n\r\n", Malformed},
      {"NUL in the target", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 21), Malformed},
      {"NUL in a field name", std::string("GET / HTTP/1.1\r\nX\0: y\r\n\r\n", 25), Malformed},
      {"NUL in a field value", std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), Malformed},
      {"NUL opening a field value", std::string("GET / HTTP/1.1\r\nX: \0\r\n\r\n", 24), Malformed},
      {"tab in a field name", "GET / HTTP/1.1\r\nX\tY: a\r\n\r\n", Malformed},
      {"space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", Malformed},
      {"binary", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", Malformed},
  };
}

// Compares a parser that has been fed with its case; how tells in the message which way it was
// fed.
void ExpectCase(const Case& c, const HttpRequestParser& parser, const char* how) {
  // A fatal failure leaves only this function, so the caller goes on with the next case.
  ASSERT_EQ(parser.State(), c.state) << c.name << ", " << how;
  // A refused head must come with a reason, but its wording is not fixed.
  if (c.state == HeadState::Malformed) {
    EXPECT_FALSE(parser.Problem().empty()) << c.name;
    return;
  }
  // An incomplete head has nothing more to compare.
  if (c.state != HeadState::Complete) return;
  const RequestHead& head = parser.Head();
  EXPECT_EQ(head.method, c.method) << c.name << ", " << how;
  EXPECT_EQ(head.path, c.path) << c.name << ", " << how;
  EXPECT_EQ(head.versionMajor, c.versionMajor) << c.name;
  // The counts must match before the loop uses the same index in both lists.
  ASSERT_EQ(head.fields.size(), c.fields.size()) << c.name << ", " << how;
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    EXPECT_EQ(head.fields[i].name, c.fields[i].name) << c.name << ", " << how;
    EXPECT_EQ(head.fields[i].value, c.fields[i].value) << c.name << ", " << how;
  }
}

// Both ways of feeding are held to the same expectations, so where the pieces are cut must not
// matter.
TEST(HttpRequestParser, HeadsWholeAndByteByByte) {
  for (const Case& c : Cases()) {
    HttpRequestParser whole;
    whole.Feed(c.bytes);
    ExpectCase(c, whole, "whole");

    // Field names and values split anywhere must come out joined.
    HttpRequestParser drip;
    // Feeding goes on after the head has ended or been refused. The body in the POST case and the
    // second request in the pipelined case therefore also check that later bytes are ignored.
    for (const char byte : c.bytes) drip.Feed(std::string_view(&byte, 1));
    ExpectCase(c, drip, "byte by byte");
  }
}

TEST(HttpRequestParser, FieldsAreFoundWithoutRegardToCase) {
  HttpRequestParser parser;
  // The field appears twice in different case; the lookup below must return the first value, not
  // the second or the two joined.
  ASSERT_EQ(parser.Feed("GET / HTTP/1.1\r\nauthorization: Basic eA==\r\nAUTHORIZATION: 2\r\n\r\n"),
            HeadState::Complete);
  const std::string* value = parser.Head().Field("Authorization");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(*value, "Basic eA==");
  // An absent field is null, which sets it apart from a field with an empty value.
  EXPECT_EQ(parser.Head().Field("Origin"), nullptr);
}

TEST(HttpRequestParser, BytesAfterTheEndChangeNothing) {
  HttpRequestParser parser;
  ASSERT_EQ(parser.Feed("GET /a HTTP/1.1\r\n\r\n"), HeadState::Complete);
  // These bytes would be malformed as the start of a request, but the head is already complete and
  // stays so.
  EXPECT_EQ(parser.Feed("\x01\x02 garbage"), HeadState::Complete);
  EXPECT_EQ(parser.Head().path, "/a");

  HttpRequestParser broken;
  ASSERT_EQ(broken.Feed("BREW / HTTP/1.1\r\n\r\n"), HeadState::Malformed);
  // A refusal is final: even a valid head does not bring the parser back, so a new request needs a
  // new parser.
  EXPECT_EQ(broken.Feed("GET / HTTP/1.1\r\n\r\n"), HeadState::Malformed);
}

}  // namespace
}  // namespace zv
