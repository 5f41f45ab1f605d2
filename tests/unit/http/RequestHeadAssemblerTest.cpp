/*
 * Checks the assembler that collects a request head from received pieces and enforces a size limit
 * on it. Feed is called until the state is no longer Incomplete; Complete, Malformed and TooLarge
 * are final, and later bytes change nothing. The same bytes must end the same way however they are
 * cut. Room tells how many bytes may still be taken and falls to 0 at the limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/Constants.h"
#include "http/RequestHeadAssembler.h"

namespace zv {
namespace {

// A head of exactly `total` bytes: a request line, one field padded to fit, the empty line.
std::string HeadOfSize(std::size_t total) {
  const std::string start = "GET /snapshot.jpg HTTP/1.1\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  // The total must be at least the 39 bytes of start and end, or the unsigned subtraction wraps
  // around. For a total of 100 the padding is 61 bytes.
  return start + std::string(total - start.size() - end.size(), 'p') + end;
}

// Feeds like a connection that stops reading once the head is decided. The piece size must not be
// 0, or the offset would never advance.
HeadAssembly FeedInPieces(RequestHeadAssembler& assembler, std::string_view bytes,
                          std::size_t pieceBytes) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += pieceBytes) {
    if (assembler.Feed(bytes.substr(offset, pieceBytes)) != HeadAssembly::Incomplete) break;
  }
  return assembler.State();
}

TEST(RequestHeadAssembler, EndsAsTheBytesSayInAnyPieces) {
  struct Case {
    const char* what;
    std::string bytes;
    HeadAssembly expected;
  };
  // The two sizes around the limit fix it exactly: a head of kRequestHeadLimitBytes is complete
  // and one byte more is too large. The last case never ends its line, so the limit has to stop it
  // without any line to parse.
  const Case cases[] = {
      {"a whole head", "GET /a?b HTTP/1.1\r\nHost: x\r\n\r\n", HeadAssembly::Complete},
      {"bytes after the head", "GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n",
       HeadAssembly::Complete},
      {"no empty line yet", "GET / HTTP/1.1\r\nHost: x\r\n", HeadAssembly::Incomplete},
      {"an unknown method", "BREW /pot HTTP/1.1\r\n\r\n", HeadAssembly::Malformed},
      {"a control character in a value", "GET / HTTP/1.1\r\nX: a\x01\r\n\r\n",
       HeadAssembly::Malformed},
      {"a NUL first in a value", std::string("GET / HTTP/1.1\r\nA: \0b\r\n\r\n", 25),
       HeadAssembly::Malformed},
      {"a NUL in the target", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 21),
       HeadAssembly::Malformed},
      {"a head that ends on the limit's last byte", HeadOfSize(kRequestHeadLimitBytes),
       HeadAssembly::Complete},
      {"a head one byte longer", HeadOfSize(kRequestHeadLimitBytes + 1), HeadAssembly::TooLarge},
      {"a request line longer than the limit", "GET /" + std::string(kRequestHeadLimitBytes, 'x'),
       HeadAssembly::TooLarge},
  };
  for (const Case& c : cases) {
    // Single bytes cut at every place, sevens cut inside names and line ends, and the full size
    // gives everything in one call.
    for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{7}, c.bytes.size()}) {
      RequestHeadAssembler assembler;
      EXPECT_EQ(FeedInPieces(assembler, c.bytes, pieceBytes), c.expected)
          << c.what << ", pieces of " << pieceBytes;
    }
  }
}

TEST(RequestHeadAssembler, KeepsTheHeadAndIgnoresWhatFollows) {
  RequestHeadAssembler assembler;
  // This piece ends after the field's line, so only the empty line is still to come.
  ASSERT_EQ(assembler.Feed("GET /snapshot.jpg?t=1 HTTP/1.0\r\nAuthorization: Basic eA==\r\n"),
            HeadAssembly::Incomplete);
  // The empty line and the start of another request share one piece; the head must end between
  // them.
  ASSERT_EQ(assembler.Feed("\r\nPOST /other HTTP/1.1\r\n\r\n"), HeadAssembly::Complete);
  EXPECT_EQ(assembler.Feed("garbage\x01\r\n\r\n"), HeadAssembly::Complete);
  const RequestHead& head = assembler.Head();
  EXPECT_EQ(head.method, "GET");
  // The target keeps its query, and the path is the same text without it.
  EXPECT_EQ(head.target, "/snapshot.jpg?t=1");
  EXPECT_EQ(head.path, "/snapshot.jpg");
  EXPECT_EQ(head.versionMinor, 0U);
  // Still one field: neither the second request nor the garbage added anything.
  ASSERT_EQ(head.fields.size(), 1U);
  EXPECT_EQ(head.fields[0].value, "Basic eA==");
}

TEST(RequestHeadAssembler, TakesNoMoreThanItsRoom) {
  RequestHeadAssembler assembler;
  EXPECT_EQ(assembler.Room(), kRequestHeadLimitBytes);
  ASSERT_EQ(assembler.Feed("GET / HTTP/1.1\r\n"), HeadAssembly::Incomplete);
  // The request line with its CRLF is 16 bytes.
  EXPECT_EQ(assembler.Room(), kRequestHeadLimitBytes - 16);
  // A piece that would end the head beyond the limit is cut at the limit, as a receive that
  // asked for no more than the room would have cut it.
  const std::string field = "X: " + std::string(kRequestHeadLimitBytes, 'v') + "\r\n\r\n";
  EXPECT_EQ(assembler.Feed(field), HeadAssembly::TooLarge);
  EXPECT_EQ(assembler.Room(), 0U);
  // The end of a head comes too late once the limit is reached.
  EXPECT_EQ(assembler.Feed("\r\n\r\n"), HeadAssembly::TooLarge);
}

}  // namespace
}  // namespace zv
