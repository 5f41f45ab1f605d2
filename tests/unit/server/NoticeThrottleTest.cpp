// The throttle of a recurring notice: the first occurrence gets a line, then at most one line
// per interval, each telling how many occurrences came since the line before.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "server/NoticeThrottle.h"

namespace zv {
namespace {

using std::chrono::seconds;

struct Occurrence {
  seconds at;
  std::optional<std::int64_t> told;
};

TEST(NoticeThrottle, OneLinePerIntervalCountingWhatWasHeldBack) {
  const std::optional<std::int64_t> kHeld;
  struct Case {
    const char* name;
    seconds interval;
    std::vector<Occurrence> occurrences;
  };
  const Case cases[] = {
      {"a single occurrence", seconds(60), {{seconds(0), 1}}},
      {"a burst gets one line",
       seconds(60),
       {{seconds(0), 1}, {seconds(0), kHeld}, {seconds(1), kHeld}, {seconds(59), kHeld}}},
      {"the next line counts the held-back ones and its own",
       seconds(60),
       {{seconds(0), 1}, {seconds(5), kHeld}, {seconds(30), kHeld}, {seconds(60), 3}}},
      {"the interval runs from the last line, not the last occurrence",
       seconds(10),
       {{seconds(0), 1},
        {seconds(9), kHeld},
        {seconds(10), 2},
        {seconds(15), kHeld},
        {seconds(19), kHeld},
        {seconds(20), 3}}},
      {"rare occurrences each get a line",
       seconds(10),
       {{seconds(0), 1}, {seconds(100), 1}, {seconds(300), 1}}},
  };
  const NoticeThrottle::Clock::time_point start{seconds(1000)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoticeThrottle throttle(c.interval);
    for (const Occurrence& occurrence : c.occurrences) {
      EXPECT_EQ(throttle.Occur(start + occurrence.at), occurrence.told)
          << "at " << occurrence.at.count() << " s";
    }
  }
}

}  // namespace
}  // namespace zv
