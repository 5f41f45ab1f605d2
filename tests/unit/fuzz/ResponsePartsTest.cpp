/*
 * Checks the reader that splits an HTTP response into status, fields and body and reports the
 * first thing wrong with it as text. An empty problem means well formed. The tests feed it a
 * hand-written response, then the server's own responses, then broken ones. BodyFollows tells the
 * reader whether the body must be in the given bytes or is sent separately, which decides how
 * Content-Length is checked.
 */
#include "fuzz/ResponseParts.h"

#include <gtest/gtest.h>

#include "http/HttpFeatures.h"
#include "http/WireFormat.h"

namespace zv {
namespace {

TEST(ResponseParts, ReadsAWellFormedResponse) {
  const ResponseParts parts = ReadResponse(
      "HTTP/1.1 401 Unauthorized\r\nServer: s\r\nContent-Length: 3\r\nX-Empty:\r\n\r\nabc",
      BodyFollows::WithHead);
  EXPECT_EQ(parts.problem, "");
  EXPECT_EQ(parts.status, 401);
  // X-Empty counts as a field although its value is empty.
  ASSERT_EQ(parts.fields.size(), 3U);
  // The lookup ignores case. A null result must stop the test here, because the next line
  // dereferences it.
  ASSERT_NE(parts.Field("content-length"), nullptr);
  EXPECT_EQ(*parts.Field("content-length"), "3");
  EXPECT_EQ(parts.body, "abc");
}

TEST(ResponseParts, TheServersResponsesAreWellFormed) {
  HttpFeatures features;
  // With an origin set, the responses carry the extra cross-origin fields, so those are checked
  // too.
  features.corsOrigin = "https://viewer.example";
  for (const HttpStatus status :
       {HttpStatus::NoContent, HttpStatus::BadRequest, HttpStatus::HeaderFieldsTooLarge}) {
    // NoContent has neither a length nor a body and must still pass; only a body without a length
    // is an error.
    const ResponseParts parts =
        ReadResponse(StatusResponse(status, features), BodyFollows::WithHead);
    EXPECT_EQ(parts.problem, "") << static_cast<int>(status);
    EXPECT_EQ(parts.status, static_cast<int>(status));
  }
  // These heads are read alone. The snapshot head announces 10 bytes that are not there, which is
  // right only with Later.
  EXPECT_EQ(ReadResponse(ResponseHead(CommonFields(features)), BodyFollows::Later).problem, "");
  EXPECT_EQ(ReadResponse(SnapshotHead(10, CommonFields(features)), BodyFollows::Later).problem, "");
}

TEST(ResponseParts, FindsWhatIsWrong) {
  struct Case {
    const char* what;
    std::string_view response;
    BodyFollows bodyFollows;
  };
  using std::string_view_literals::operator""sv;
  // The NUL case needs the sv suffix, since a view made from a plain literal would end at the NUL
  // and test something else.
  const Case cases[] = {
      {"no empty line", "HTTP/1.1 200 OK\r\nA: b\r\n", BodyFollows::Later},
      {"bare LF ends a line", "HTTP/1.1 200 OK\r\nA: b\nC: d\r\n\r\n", BodyFollows::Later},
      {"bare CR in a value", "HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n", BodyFollows::Later},
      {"NUL in a value", "HTTP/1.1 200 OK\r\nA: b\0c\r\n\r\n"sv, BodyFollows::Later},
      {"another version", "HTTP/1.0 200 OK\r\n\r\n", BodyFollows::Later},
      {"a two-digit status", "HTTP/1.1 20 OK\r\n\r\n", BodyFollows::Later},
      {"a status that is not a number", "HTTP/1.1 2x0 OK\r\n\r\n", BodyFollows::Later},
      {"no reason", "HTTP/1.1 200\r\n\r\n", BodyFollows::Later},
      {"a field without colon", "HTTP/1.1 200 OK\r\nServer\r\n\r\n", BodyFollows::Later},
      {"a name with a space", "HTTP/1.1 200 OK\r\nSer ver: x\r\n\r\n", BodyFollows::Later},
      {"an empty name", "HTTP/1.1 200 OK\r\n: x\r\n\r\n", BodyFollows::Later},
      {"a short body", "HTTP/1.1 400 Bad\r\nContent-Length: 4\r\n\r\nabc", BodyFollows::WithHead},
      {"a body without length", "HTTP/1.1 400 Bad\r\n\r\nabc", BodyFollows::WithHead},
      {"a length that is no number", "HTTP/1.1 400 Bad\r\nContent-Length: 3x\r\n\r\nabc",
       BodyFollows::WithHead},
      {"bytes after a head sent alone", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
       BodyFollows::Later},
  };
  for (const Case& c : cases) {
    // Only the presence of a problem is checked, so its wording can change freely.
    EXPECT_NE(ReadResponse(c.response, c.bodyFollows).problem, "") << c.what;
  }
}

}  // namespace
}  // namespace zv
