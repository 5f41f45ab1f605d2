// The stream parser on the server's real bytes, fed in pieces of every size, and on streams
// broken in each way it must catch.
#include "bench/load/MultipartParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "http/WireFormat.h"
#include "tests/support/Loopback.h"

namespace zv::load {
namespace {

// The span points into `text` and owns nothing, so the string must outlive every use of it.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What one run of Parse saw: a verdict and a body for each part that was completed, in stream
// order, and the error that stopped the run, if one did. A part cut off by an error leaves no
// entry.
struct ParseOutcome {
  std::vector<PartVerdict> verdicts;
  std::vector<std::vector<std::uint8_t>> bodies;  // captured, one per part
  StreamError error = StreamError::None;
};

// Feeds `stream` in pieces of the given sizes, taken in turn, with every body captured.
ParseOutcome Parse(Framing framing, const std::string& stream,
                   const std::vector<std::size_t>& pieceSizes) {
  MultipartParser parser(framing);
  // The parser settles whether to copy a body when that body starts, so capture has to be on
  // before the first Feed.
  parser.SetBodyCapture(BodyCapture::On);
  ParseOutcome outcome;
  std::span<const std::uint8_t> rest = BytesOf(stream);
  std::size_t turn = 0;
  while (!rest.empty() && parser.Error() == StreamError::None) {
    // The sizes are used round and round, the last piece being cut to what is left. The list must
    // not be empty, and a list of zeros alone would never get through the stream.
    std::span<const std::uint8_t> piece =
        rest.first(std::min(rest.size(), pieceSizes[turn++ % pieceSizes.size()]));
    rest = rest.subspan(piece.size());
    // Feed stops at the end of each part, so a piece that reaches into further parts is handed
    // over again from where the parser stopped.
    while (!piece.empty()) {
      const MultipartParser::FeedResult fed = parser.Feed(piece);
      if (fed.consumed == 0) break;  // only after an error
      piece = piece.subspan(fed.consumed);
      if (fed.partEnded) {
        outcome.verdicts.push_back(parser.LastVerdict());
        const auto body = parser.CapturedBody();
        // The body is copied here because the parser's own copy is readable only until the next
        // Feed.
        outcome.bodies.emplace_back(body.begin(), body.end());
      }
    }
  }
  outcome.error = parser.Error();
  return outcome;
}

// The two markers with filler between them, all that the parser looks at in a body. The length
// must be at least 4, or the markers would overlap.
std::string FakeJpeg(std::size_t length, char fill) {
  std::string body(length, fill);
  body[0] = '\xFF';
  body[1] = '\xD8';
  body[length - 2] = '\xFF';
  body[length - 1] = '\xD9';
  return body;
}

// The program's stream, made with its own wire format, with the given bodies.
std::string ProgramStream(const std::vector<std::string>& bodies) {
  std::string stream(ResponseHead());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // The CR LF between two parts is written as the front of the later part's head, so it is not
    // counted in the length of the body before it.
    stream += PartHead(i == 0 ? PartPrefix::None : PartPrefix::CrLf, bodies[i].size());
    stream += bodies[i];
  }
  return stream;
}

TEST(MultipartParserTest, FollowsTheServersOwnStreamCutAnywhere) {
  const test::RunningServer server;
  ASSERT_NE(server.Port(), 0);
  test::LoopbackClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  std::string stream;
  ASSERT_TRUE(test::ReadResponseHead(client, stream));
  std::vector<std::vector<std::uint8_t>> jpegs;
  for (int i = 0; i < 12; ++i) {
    test::StreamPart part;
    ASSERT_TRUE(test::ReadPart(client, part));
    // Heads and bodies are joined again into one stream, and the bodies are also kept apart as the
    // expected captures.
    stream += part.head;
    stream.append(part.jpeg.begin(), part.jpeg.end());
    jpegs.push_back(part.jpeg);
  }

  // A fixed seed, so that a failure comes back on every run.
  std::mt19937 random(7);  // NOLINT(cert-msc51-cpp)
  std::uniform_int_distribution<std::size_t> anySize(1, 5000);
  std::vector<std::size_t> randomSizes(97);
  for (std::size_t& size : randomSizes) size = anySize(random);
  // Pieces of 1 byte put a cut at every position, inside heads, markers and lengths alike. The
  // mixed and random lists move the cuts about from part to part.
  const std::vector<std::vector<std::size_t>> cuts = {{1},    {2},          {3},        {7, 1, 64},
                                                      {4096}, {256 * 1024}, randomSizes};
  for (const auto& sizes : cuts) {
    const ParseOutcome outcome = Parse(Framing::HttpResponse, stream, sizes);
    EXPECT_EQ(outcome.error, StreamError::None) << ErrorText(outcome.error);
    EXPECT_EQ(outcome.verdicts, std::vector<PartVerdict>(jpegs.size(), PartVerdict::Good));
    EXPECT_EQ(outcome.bodies, jpegs) << "pieces of " << sizes.front() << " bytes first";
  }
}

TEST(MultipartParserTest, CatchesEachWayAStreamCanBreak) {
  const std::string a = FakeJpeg(300, 'a');
  const std::string b = FakeJpeg(40, 'b');
  const std::string good = ProgramStream({a, b, a});
  const std::string secondHead = PartHead(PartPrefix::CrLf, b.size());
  // The later head can be searched for as text: it alone states a length of 40, and the filler
  // bodies contain nothing like it.
  const std::size_t second = good.find(secondHead);
  ASSERT_NE(second, std::string::npos);
  const auto replaced = [&](std::size_t at, std::size_t length, const std::string& with) {
    return std::string(good).replace(at, length, with);
  };
  // `from` must be text that occurs in the second head. Damage done there leaves the first part
  // whole, so one part ends before the error in most of these cases.
  const auto inSecondHead = [&](const std::string& from, const std::string& to) {
    return replaced(second + secondHead.find(from), from.size(), to);
  };

  struct Case {
    const char* what;
    std::string stream;
    std::size_t partsBefore;  // parts that ended before the error
    StreamError error;
  };
  // In the case of the length that is too long, 50 instead of 40 takes 10 bytes of the third head,
  // CR LF and "--myboun". That part still ends, with a bad verdict, and makes the count 2; the
  // reader then meets "dary" where CR LF must stand. The head without end has 2002 bytes, beyond
  // the limit of 1024.
  const Case cases[] = {
      {"the status is not 200", replaced(0, 12, "HTTP/1.1 404"), 0, StreamError::BadResponseHead},
      {"no boundary in the head", replaced(good.find("; boundary"), 23, ""), 0,
       StreamError::BadResponseHead},
      {"no CR LF in front of a later part", replaced(second, 2, ""), 1, StreamError::MissingPrefix},
      {"another boundary", inSecondHead("--myboundary", "--yourboundary"), 1,
       StreamError::BadBoundaryLine},
      {"a head line missing", inSecondHead("Motion-Event: 0\r\n", ""), 1, StreamError::BadPartHead},
      {"another content type", inSecondHead("image/jpeg", "image/png"), 1,
       StreamError::BadPartHead},
      {"a length that is not a number", inSecondHead("Content-Length: 40", "Content-Length: 4x"), 1,
       StreamError::BadContentLength},
      {"a length too short for a JPEG", inSecondHead("Content-Length: 40", "Content-Length: 3"), 1,
       StreamError::BadContentLength},
      // The body then runs into the next head, whose rest no longer starts a part.
      {"a length that is too long", inSecondHead("Content-Length: 40", "Content-Length: 50"), 2,
       StreamError::MissingPrefix},
      {"a head without end",
       replaced(second, good.size() - second, "\r\n" + std::string(2000, 'x')), 1,
       StreamError::HeadTooLong},
  };
  for (const Case& c : cases) {
    // Single bytes bring the error at the end of many calls; 5000 holds the whole stream, so the
    // parts before the error must be reported from the same piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5000}}) {
      const ParseOutcome outcome = Parse(Framing::HttpResponse, c.stream, {piece});
      EXPECT_EQ(outcome.error, c.error) << c.what << ": " << ErrorText(outcome.error);
      EXPECT_EQ(outcome.verdicts.size(), c.partsBefore) << c.what;
    }
  }
}

TEST(MultipartParserTest, CountsABodyThatIsNotAJpegAndGoesOn) {
  const std::string good = FakeJpeg(100, 'g');
  std::string noStart = good;
  // The body now starts with FF 00, and the other one below ends with FF D8. Each breaks one
  // marker only, so both checks are needed to catch the two.
  noStart[1] = '\x00';
  std::string noEnd = good;
  noEnd[99] = '\xD8';
  const std::string stream = ProgramStream({good, noStart, noEnd, good});
  // A body of 100 bytes never fits into pieces of 1 or 99, so its start and end markers arrive in
  // different calls and the parser must remember them between calls.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{99}, std::size_t{5000}}) {
    const ParseOutcome outcome = Parse(Framing::HttpResponse, stream, {piece});
    EXPECT_EQ(outcome.error, StreamError::None);
    EXPECT_EQ(outcome.verdicts,
              (std::vector<PartVerdict>{PartVerdict::Good, PartVerdict::BadJpeg,
                                        PartVerdict::BadJpeg, PartVerdict::Good}));
  }
}

TEST(MultipartParserTest, TakesTheBoundaryOfBarePartsFromTheFirst) {
  // As GStreamer's multipartmux sends them: no response head, its own lines, CR LF after each
  // body.
  const std::string a = FakeJpeg(500, 'a');
  const std::string b = FakeJpeg(64, 'b');
  // The CR LF after a body is read as the front of the next head. After the last part it is a head
  // just begun, which is no error.
  const auto part = [](const std::string& boundary, const std::string& body) {
    return "--" + boundary +
           "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body + "\r\n";
  };
  const std::string stream = part("ThisRandomString", a) + part("ThisRandomString", b);
  const ParseOutcome outcome = Parse(Framing::RawMultipart, stream, {3});
  EXPECT_EQ(outcome.error, StreamError::None);
  EXPECT_EQ(outcome.bodies,
            (std::vector<std::vector<std::uint8_t>>{{a.begin(), a.end()}, {b.begin(), b.end()}}));

  const std::string changed = part("ThisRandomString", a) + part("OtherString", b);
  EXPECT_EQ(Parse(Framing::RawMultipart, changed, {3}).error, StreamError::BadBoundaryLine);
  // The program's own stream is not bare: its response head is no part head.
  EXPECT_EQ(Parse(Framing::RawMultipart, ProgramStream({a}), {4096}).error,
            StreamError::BadBoundaryLine);
}

TEST(MultipartParserTest, AReaderThatMustNotRunAheadIsToldToStopAtThePartsEnd) {
  // The body is far longer than the 128 bytes asked for outside a body, so a read that runs past a
  // head stays within the same part.
  const std::string a = FakeJpeg(3000, 'a');
  const std::string stream = ProgramStream({a, a, a});
  MultipartParser parser(Framing::HttpResponse);
  std::span<const std::uint8_t> rest = BytesOf(stream);
  int parts = 0;
  // The limit on reads ends the test if the parser keeps asking without the stream running out;
  // the count of parts then fails.
  for (int reads = 0; reads < 1000 && !rest.empty(); ++reads) {
    const std::size_t want = parser.BytesToReadNext();
    ASSERT_GT(want, 0u);
    std::span<const std::uint8_t> piece = rest.first(std::min(want, rest.size()));
    rest = rest.subspan(piece.size());
    const MultipartParser::FeedResult fed = parser.Feed(piece);
    // A read of what it asked for never reaches into the next part.
    ASSERT_EQ(fed.consumed, piece.size());
    if (fed.partEnded) ++parts;
  }
  EXPECT_EQ(parts, 3);
  EXPECT_EQ(parser.Error(), StreamError::None);
}

}  // namespace
}  // namespace zv::load
