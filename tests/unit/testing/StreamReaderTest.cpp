// The tests' reader of the server's output: the pieces of a head, and the stream's items whole
// from bytes cut anywhere, taken up at its start or in its middle. The load client's parser,
// which is the same reader with the client's rules on top, is tested on the server's real
// stream and on each way a stream can break in bench/load/MultipartParserTest.cpp.
#include "testing/StreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/WireFormat.h"
#include "testing/HttpHead.h"

namespace zv::test {
namespace {

TEST(HttpHead, SplitsAStatusLine) {
  struct Case {
    std::string_view line;
    int status;  // 0: not a status line
    std::string_view version;
    std::string_view reason;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK", 200, "HTTP/1.1", "OK"},
      {"HTTP/1.0 408 Request Timeout", 408, "HTTP/1.0", "Request Timeout"},
      {"HTTP/1.1 204", 204, "HTTP/1.1", ""},
      {"HTTP/1.1 20 OK", 0, "", ""},
      {"HTTP/1.1 2x0 OK", 0, "", ""},
      {"HTTP/1.1 2000 OK", 0, "", ""},
      {"ICY 200 OK", 0, "", ""},
  };
  for (const Case& c : cases) {
    const std::optional<StatusLine> split = SplitStatusLine(c.line);
    EXPECT_EQ(split.has_value(), c.status != 0) << c.line;
    if (!split) continue;
    EXPECT_EQ(split->status, c.status) << c.line;
    EXPECT_EQ(split->version, c.version) << c.line;
    EXPECT_EQ(split->reason, c.reason) << c.line;
  }
}

TEST(HttpHead, FindsFieldsLengthsAndBoundaries) {
  const std::string_view head =
      "HTTP/1.1 200 OK\r\ncontent-type: multipart/x-mixed-replace;boundary=\"a b\"\r\n"
      "X-Empty:\r\nContent-Length:  12 \r\n\r\n";
  EXPECT_EQ(ResponseField(head, "Content-Type"), "multipart/x-mixed-replace;boundary=\"a b\"");
  EXPECT_EQ(ResponseField(head, "x-empty"), "");
  EXPECT_EQ(ResponseField(head, "HTTP/1.1 200 OK"), std::nullopt);
  EXPECT_EQ(ResponseField(head, "Content-Length"), "12");

  EXPECT_EQ(DecimalValue("12"), 12U);
  for (const std::string_view text : {"", "1x", "+1", "-1", " 1", "1234567890123456789"}) {
    EXPECT_EQ(DecimalValue(text), std::nullopt) << text;
  }

  EXPECT_EQ(MultipartBoundary("multipart/x-mixed-replace;boundary=\"a b\""), "a b");
  EXPECT_EQ(MultipartBoundary("Multipart/X-Mixed-Replace; charset=x; Boundary=myboundary"),
            "myboundary");
  EXPECT_EQ(MultipartBoundary("multipart/mixed; boundary=b"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/x-mixed-replace"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("multipart/x-mixed-replace; boundary=" + std::string(71, 'b')),
            std::nullopt);
}

std::string FakeJpeg(std::size_t length, char fill) {
  std::string body(length, fill);
  body.front() = '\xFF';
  body.back() = '\xD9';
  return body;
}

struct Collected {
  std::vector<std::string> heads;  // the response head, if any, then each part's
  std::vector<std::string> bodies;
  StreamError error = StreamError::None;
};

// Feeds `bytes` in pieces of `pieceBytes`, keeping every item.
Collected Collect(StreamStart start, std::string_view bytes, std::size_t pieceBytes) {
  StreamItems items(start);
  Collected collected;
  for (std::size_t offset = 0; offset < bytes.size(); offset += pieceBytes) {
    std::string_view piece = bytes.substr(offset, pieceBytes);
    for (int itemsInPiece = 0; !piece.empty() && itemsInPiece < 100; ++itemsInPiece) {
      const StreamItems::Taken taken = items.Feed(piece);
      piece.remove_prefix(taken.consumed);
      if (taken.item == StreamItems::Item::ResponseHead) {
        collected.heads.push_back(items.ResponseHead());
      } else if (taken.item == StreamItems::Item::Part) {
        collected.heads.push_back(items.Part().head);
        collected.bodies.emplace_back(items.Part().jpeg.begin(), items.Part().jpeg.end());
      } else {
        break;
      }
    }
  }
  collected.error = items.Error();
  return collected;
}

TEST(StreamReader, KeepsEveryItemWholeWhereverTheBytesAreCut) {
  const std::vector<std::string> bodies = {FakeJpeg(300, 'a'), FakeJpeg(4, 'b'),
                                           FakeJpeg(5000, 'c')};
  std::vector<std::string> heads = {std::string(ResponseHead())};
  std::string stream = heads.front();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    heads.push_back(PartHead(i == 0 ? PartPrefix::None : PartPrefix::CrLf, bodies[i].size()));
    stream += heads.back() + bodies[i];
  }
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{97}, stream.size()}) {
    const Collected collected = Collect(StreamStart::Response, stream, piece);
    EXPECT_EQ(collected.error, StreamError::None) << piece << ": " << ErrorText(collected.error);
    EXPECT_EQ(collected.heads, heads) << "pieces of " << piece;
    EXPECT_EQ(collected.bodies, bodies) << "pieces of " << piece;
  }
}

TEST(StreamReader, TakesUpAStreamWhereverAPartStarts) {
  const std::string a = FakeJpeg(64, 'a');
  const std::string b = FakeJpeg(65, 'b');
  // The parts of a stream whose head and first part were read some other way: the next part
  // comes with the CR LF that ends the one before.
  const std::string later =
      PartHead(PartPrefix::CrLf, a.size()) + a + PartHead(PartPrefix::CrLf, b.size()) + b;
  // Bare parts, each body followed by the CR LF that the next part starts with.
  const std::string bare = "--ThisRandomString\r\nContent-Length: 64\r\n\r\n" + a +
                           "\r\n--ThisRandomString\r\nContent-Length: 65\r\n\r\n" + b;
  for (const std::string* stream : {&later, &bare}) {
    const Collected collected = Collect(StreamStart::Parts, *stream, 7);
    EXPECT_EQ(collected.error, StreamError::None) << ErrorText(collected.error);
    EXPECT_EQ(collected.bodies, (std::vector<std::string>{a, b})) << *stream;
  }
  // Only the first part may come without CR LF in front, and the boundary stays the first's.
  const std::string unprefixed =
      PartHead(PartPrefix::None, a.size()) + a + PartHead(PartPrefix::None, b.size()) + b;
  EXPECT_EQ(Collect(StreamStart::Parts, unprefixed, 7).error, StreamError::MissingPrefix);
  const std::string otherBoundary =
      bare.substr(0, bare.rfind("ThisRandomString")) + "Other" + bare.substr(bare.rfind("\r\nC"));
  EXPECT_EQ(Collect(StreamStart::Parts, otherBoundary, 7).error, StreamError::BadBoundaryLine);
}

TEST(StreamReader, GivesAnyResponseHeadAndFollowsOnlyAStream) {
  struct Case {
    std::string head;
    StreamError error;
  };
  const Case cases[] = {
      {std::string(ResponseHead()), StreamError::None},
      {"HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n",
       StreamError::None},
      {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 3\r\n\r\n", StreamError::BadResponseHead},
      {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n", StreamError::BadResponseHead},
      {"HTTP/1.1 200 OK\r\n\r\n", StreamError::BadResponseHead},
  };
  for (const Case& c : cases) {
    StreamReader reader(StreamStart::Response);
    const StreamReader::Step step = reader.Feed(c.head + "body");
    EXPECT_EQ(step.event, StreamReader::Event::ResponseHead) << c.head;
    EXPECT_EQ(step.consumed, c.head.size()) << c.head;
    EXPECT_EQ(reader.Head(), c.head);
    EXPECT_EQ(reader.Error(), c.error) << c.head;
  }
}

TEST(StreamReader, GivesUpOnAHeadWithoutEndAtItsLimit) {
  StreamReader reader(StreamStart::Response, 64);
  const std::string endless = "HTTP/1.1 200 OK\r\n" + std::string(100, 'x');
  const StreamReader::Step step = reader.Feed(endless);
  EXPECT_EQ(step.event, StreamReader::Event::None);
  EXPECT_EQ(step.consumed, 64U);
  EXPECT_EQ(reader.Error(), StreamError::HeadTooLong);
  EXPECT_EQ(reader.Feed("\r\n\r\n").consumed, 0U);
}

}  // namespace
}  // namespace zv::test
