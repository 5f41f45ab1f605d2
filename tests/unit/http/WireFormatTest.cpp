/*
 * Compares the bytes the server sends with literal text, so that any change in a field's name,
 * order, spacing or line end fails. It covers the head of the multipart stream, the head before
 * each picture in it, the head of a single snapshot, and the complete status responses. Each
 * function returns a finished string and the tests share no state. Optional fields, from the
 * caller or from HttpFeatures, must appear at a fixed place and leave the rest as it was.
 */
#include "http/WireFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/HttpFeatures.h"

namespace zv {
namespace {

TEST(WireFormat, ResponseHeadIsTheExactHttpHead) {
  // The boundary named here must be the one that PartHead writes after its two dashes, or a client
  // could not find the parts.
  EXPECT_EQ(ResponseHead(),
            "HTTP/1.1 200 OK\r\n"
            "Server: Zembrox (Win32) Orbenta\r\n"
            "Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"\r\n"
            "\r\n");
}

TEST(WireFormat, PartHeads) {
  struct Case {
    PartPrefix prefix;
    std::size_t length;
    const char* expected;
  };
  // CrLf puts the line end that closes the previous picture in front of the boundary line; None
  // leaves it out. 4294967296 is one more than 32 bits can hold, so the length must not be
  // narrowed on its way into the text.
  const Case cases[] = {
      {PartPrefix::None, 0,
       "--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\nContent-Length: 0\r\n\r\n"},
      {PartPrefix::None, 34567,
       "--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 34567\r\n\r\n"},
      {PartPrefix::CrLf, 1,
       "\r\n--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 1\r\n\r\n"},
      {PartPrefix::CrLf, 4294967296ULL,
       "\r\n--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
       "Content-Length: 4294967296\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PartHead(c.prefix, c.length), c.expected) << "length " << c.length;
  }
}

TEST(WireFormat, ExtraFieldsGoBeforeTheEmptyLineAndNothingElseChanges) {
  // An empty string adds no line; a stray CRLF here would end the head too early.
  EXPECT_EQ(ResponseHead(""), ResponseHead());
  // The caller's text brings its own CRLF, since the empty line follows directly after it.
  EXPECT_EQ(ResponseHead("Access-Control-Allow-Origin: *\r\n"),
            "HTTP/1.1 200 OK\r\n"
            "Server: Zembrox (Win32) Orbenta\r\n"
            "Content-Type: multipart/x-mixed-replace; boundary=\"myboundary\"\r\n"
            "Access-Control-Allow-Origin: *\r\n"
            "\r\n");
}

TEST(WireFormat, StampedPartHeadsCarryTimeAndNumberAfterTheLength) {
  using std::chrono::microseconds;
  using std::chrono::system_clock;
  struct Case {
    long long sinceEpochUs;
    std::int32_t frameNumber;
    const char* stampLines;
  };
  // The time is whole seconds, a point and always six digits of microseconds, so 5 becomes
  // 0.000005 and 1797328421116127 becomes 1797328421.116127. The lowest frame number is written as
  // a subtraction because 2147483648 does not fit an int before the minus sign is applied.
  const Case cases[] = {
      {0, 1, "X-Timestamp: 0.000000\r\nX-Frame: 1\r\n"},
      {1797328421116127, 42, "X-Timestamp: 1797328421.116127\r\nX-Frame: 42\r\n"},
      {999999, 2147483647, "X-Timestamp: 0.999999\r\nX-Frame: 2147483647\r\n"},
      // A number past 2147483647 is drawn, and so sent, as the negative number it wraps to.
      {5, -2147483647 - 1, "X-Timestamp: 0.000005\r\nX-Frame: -2147483648\r\n"},
      // A clock set before 1970 still gives a time that reads back as the same instant.
      {-1500000, 3, "X-Timestamp: -2.500000\r\nX-Frame: 3\r\n"},
  };
  for (const Case& c : cases) {
    const PartStamp stamp{
        system_clock::time_point(microseconds(c.sinceEpochUs)), c.frameNumber, {}};
    // The stamp lines come after Content-Length and before the empty line, so the unstamped fields
    // keep their order.
    EXPECT_EQ(PartHead(PartPrefix::CrLf, 20000, stamp),
              std::string("\r\n--myboundary\r\nMotion-Event: 0\r\nContent-Type: image/jpeg\r\n"
                          "Content-Length: 20000\r\n") +
                  c.stampLines + "\r\n")
        << c.sinceEpochUs;
  }
}

TEST(WireFormat, SnapshotHead) {
  // Only the head is made here. The length is taken as given, and the picture has to be sent after
  // it with exactly that many bytes.
  EXPECT_EQ(SnapshotHead(21217, ""),
            "HTTP/1.1 200 OK\r\n"
            "Server: Zembrox (Win32) Orbenta\r\n"
            "Content-Type: image/jpeg\r\n"
            "Content-Length: 21217\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "\r\n");
  // The extra field goes last, after Connection, and the fields before it stay the same.
  EXPECT_EQ(SnapshotHead(1, "Access-Control-Allow-Origin: *\r\n"),
            "HTTP/1.1 200 OK\r\nServer: Zembrox (Win32) Orbenta\r\nContent-Type: image/jpeg\r\n"
            "Content-Length: 1\r\nCache-Control: no-store\r\nConnection: close\r\n"
            "Access-Control-Allow-Origin: *\r\n\r\n");
}

TEST(WireFormat, StatusResponsesAreCompleteWithTheirLengthAndBody) {
  HttpFeatures none;
  HttpFeatures cors;
  cors.corsOrigin = "http://localhost:8000";
  // Holds a pointer to one of the two feature sets above, which live until the test ends.
  struct Case {
    HttpStatus status;
    const HttpFeatures* features;
    const char* expected;
  };
  // The body repeats the status line's code and reason with a newline, and the length counts that
  // newline: "400 Bad Request" is 15 characters, so 16. The 405 and 204 responses list the allowed
  // methods. The cross-origin field appears only when an origin is set, and the further preflight
  // fields only with 204.
  const Case cases[] = {
      {HttpStatus::BadRequest, &none,
       "HTTP/1.1 400 Bad Request\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 16\r\nConnection: close\r\n"
       "\r\n400 Bad Request\n"},
      {HttpStatus::Unauthorized, &none,
       "HTTP/1.1 401 Unauthorized\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "WWW-Authenticate: Basic realm=\"Zembroview\"\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 17\r\nConnection: close\r\n"
       "\r\n401 Unauthorized\n"},
      {HttpStatus::MethodNotAllowed, &cors,
       "HTTP/1.1 405 Method Not Allowed\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Allow: GET, HEAD, OPTIONS\r\nAccess-Control-Allow-Origin: http://localhost:8000\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 23\r\nConnection: close\r\n"
       "\r\n405 Method Not Allowed\n"},
      {HttpStatus::RequestTimeout, &none,
       "HTTP/1.1 408 Request Timeout\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 20\r\nConnection: close\r\n"
       "\r\n408 Request Timeout\n"},
      {HttpStatus::HeaderFieldsTooLarge, &none,
       "HTTP/1.1 431 Request Header Fields Too Large\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 36\r\nConnection: close\r\n"
       "\r\n431 Request Header Fields Too Large\n"},
      {HttpStatus::VersionNotSupported, &none,
       "HTTP/1.1 505 HTTP Version Not Supported\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 31\r\nConnection: close\r\n"
       "\r\n505 HTTP Version Not Supported\n"},
      // Sent before the request is read, so without a body, whatever the method.
      {HttpStatus::ServiceUnavailable, &none,
       "HTTP/1.1 503 Service Unavailable\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Retry-After: 5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
      {HttpStatus::ServiceUnavailable, &cors,
       "HTTP/1.1 503 Service Unavailable\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Retry-After: 5\r\nAccess-Control-Allow-Origin: http://localhost:8000\r\n"
       "Content-Length: 0\r\nConnection: close\r\n\r\n"},
      // No body after 204, so no length either.
      {HttpStatus::NoContent, &none,
       "HTTP/1.1 204 No Content\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Allow: GET, HEAD, OPTIONS\r\nConnection: close\r\n\r\n"},
      {HttpStatus::NoContent, &cors,
       "HTTP/1.1 204 No Content\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Allow: GET, HEAD, OPTIONS\r\nAccess-Control-Allow-Origin: http://localhost:8000\r\n"
       "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
       "Access-Control-Allow-Headers: Authorization\r\nAccess-Control-Max-Age: 600\r\n"
       "Connection: close\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusResponse(c.status, *c.features), c.expected) << static_cast<int>(c.status);
    // The answer to HEAD: the same head, with the length of the body it leaves out.
    const std::string_view full = c.expected;
    // Cuts the expected text just after the empty line; the 4 is the length of the CRLF pair that
    // was found. The Content-Length stays, so a 400 still says 16 with no body after it. For 503
    // and 204, which have no body, the cut removes nothing and both calls must give the same text.
    EXPECT_EQ(StatusResponse(c.status, *c.features, Body::Omitted),
              full.substr(0, full.find("\r\n\r\n") + 4))
        << static_cast<int>(c.status);
  }
}

}  // namespace
}  // namespace zv
