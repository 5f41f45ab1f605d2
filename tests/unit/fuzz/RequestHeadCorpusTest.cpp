// Replays the fuzz target's seed corpus through the fuzz body, so that every build checks the
// seeds without clang or libFuzzer, and checks that the seeds reach every way a head can end
// and every answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/FuzzCredentials.h"
#include "fuzz/RequestHeadCheck.h"

namespace zv {
namespace {

// Binary mode keeps the bytes as stored, without newline translation.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The leading zero asks for no piece sizes, so everything after it arrives as one piece.
std::vector<std::uint8_t> OnePiece(std::string_view sent) {
  std::vector<std::uint8_t> input{0};
  input.insert(input.end(), sent.begin(), sent.end());
  return input;
}

// Gives each test its own RequestHeadCheck, built before the test body runs.
class RequestHeadCorpus : public testing::Test {
 protected:
  void SetUp() override {
    Result<std::unique_ptr<RequestHeadCheck>> made = RequestHeadCheck::Make();
    // A fatal failure here keeps the test body from running, so the tests can use check_ without
    // testing it for null.
    ASSERT_TRUE(made.ok()) << made.problem();
    check_ = std::move(made.value());
  }

  std::unique_ptr<RequestHeadCheck> check_;
};

// Gathers what all seeds reach together; a single seed need only keep the invariants.
TEST_F(RequestHeadCorpus, EverySeedKeepsEveryInvariantAndTheSeedsReachEveryAnswer) {
  std::set<RequestEnd> ends;
  std::set<Answer> answers;
  std::set<HttpStatus> statuses;
  int seeds = 0;
  // Every entry of the directory is read as a seed, so nothing else should be kept there.
  for (const auto& entry : std::filesystem::directory_iterator(ZV_REQUEST_HEAD_CORPUS)) {
    ++seeds;
    const std::vector<std::uint8_t> input = FileBytes(entry.path());
    const RequestHeadCheck::Outcome outcome = check_->Run(input);
    EXPECT_EQ(outcome.problem, "") << entry.path().filename();
    ends.insert(outcome.end);
    for (const Route& route : outcome.routes) {
      answers.insert(route.answer);
      // The status counts only when the answer is a status; for a stream or snapshot it would add
      // a value that is never sent.
      if (route.answer == Answer::Status) statuses.insert(route.status);
    }
  }
  // Stops at an empty corpus with a clear message, before the set comparisons fail for lack of
  // seeds.
  ASSERT_GT(seeds, 0) << "no seed in " << ZV_REQUEST_HEAD_CORPUS;
  // The sets must match exactly. Losing the only seed for an ending fails here, and so does a seed
  // that reaches one not listed, which then has to be added.
  EXPECT_EQ(ends, (std::set<RequestEnd>{RequestEnd::Complete, RequestEnd::Malformed,
                                        RequestEnd::TooLarge, RequestEnd::Closed}));
  EXPECT_EQ(answers,
            (std::set<Answer>{Answer::Nothing, Answer::Stream, Answer::Snapshot, Answer::Status}));
  EXPECT_EQ(statuses, (std::set<HttpStatus>{HttpStatus::NoContent, HttpStatus::BadRequest,
                                            HttpStatus::Unauthorized, HttpStatus::MethodNotAllowed,
                                            HttpStatus::HeaderFieldsTooLarge,
                                            HttpStatus::VersionNotSupported}));
}

// Each head is routed once for each of three feature sets, and the expected answers stand in that
// order. The first has no snapshot path, so "/snapshot.jpg" gives the stream. The third wants
// credentials, so a plain "GET /" gets a status there but the stream under the first two.
TEST_F(RequestHeadCorpus, RoutesUnderEachFeatureSet) {
  using enum Answer;
  struct Case {
    const char* what;
    std::string sent;
    std::vector<Answer> expected;
  };
  const std::string credentials = "Authorization: " + std::string(kFuzzAuthorization) + "\r\n";
  const Case cases[] = {
      {"the stream", "GET / HTTP/1.1\r\n\r\n", {Stream, Stream, Status}},
      {"the snapshot with credentials",
       "GET /snapshot.jpg HTTP/1.1\r\n" + credentials + "\r\n",
       {Stream, Snapshot, Snapshot}},
      {"an absolute target",
       "GET http://h:1/snapshot.jpg?x HTTP/1.1\r\n" + credentials + "\r\n",
       {Stream, Snapshot, Snapshot}},
      {"a head cut short", "GET / HTTP/1.1\r\n", {Nothing, Nothing, Nothing}},
      {"a post", "POST / HTTP/1.1\r\n\r\n", {Status, Status, Status}},
  };
  for (const Case& c : cases) {
    // OnePiece keeps the delivery out of the picture, so only the head and the features decide the
    // answers.
    const RequestHeadCheck::Outcome outcome = check_->Run(OnePiece(c.sent));
    EXPECT_EQ(outcome.problem, "") << c.what;
    std::vector<Answer> answers;
    for (const Route& route : outcome.routes) answers.push_back(route.answer);
    EXPECT_EQ(answers, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zv
