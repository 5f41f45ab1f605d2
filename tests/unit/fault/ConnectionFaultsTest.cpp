// A connection's faults as a schedule, driven part by part with a clock the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fault/ConnectionFaults.h"
#include "fault/FaultPlan.h"

namespace zv {
namespace {

using std::chrono::milliseconds;
using Clock = ConnectionFaults::Clock;

// A text that does not parse is recorded as a failure and gives a default spec, so the test runs
// on without reading a value that is not there.
FaultSpec Parsed(const std::string& text) {
  Result<FaultSpec> spec = ParseFault(text);
  EXPECT_TRUE(spec.ok()) << text << ": " << spec.problem();
  return spec.ok() ? spec.value() : FaultSpec{};
}

// Goes through FaultPlan::For as camera 1 with a fixed seed, so the random draws are the same on
// each run. The order of `texts` is kept, which matters where the first listed fault wins.
ConnectionFaults Faults(const std::vector<std::string>& texts, std::uint64_t order = 1) {
  FaultPlan plan;
  for (const std::string& text : texts) plan.faults.push_back(Parsed(text));
  plan.seed = 42;
  return plan.For(1, order);
}

// Within `sigmas` standard deviations of the binomial mean.
void ExpectShare(std::int64_t hits, std::int64_t trials, double p, double sigmas = 5) {
  // For 20,000 trials at p = 0.3 the mean is 6,000 and the deviation about 64.8, so five of them
  // allow about 325 hits either way. The added 1 leaves a little room where p is 0 or 1 and the
  // deviation is 0.
  const double mean = static_cast<double>(trials) * p;
  const double sd = std::sqrt(static_cast<double>(trials) * p * (1 - p));
  EXPECT_NEAR(static_cast<double>(hits), mean, sigmas * sd + 1) << hits << " of " << trials;
}

// Each fault must strike once, right after the part it names, and leave the parts before and after
// alone.
TEST(ConnectionFaults, EndsAndStallsComeRightAfterTheirPart) {
  struct Case {
    std::string fault;
    std::int64_t part;
    StreamEnd end;
    milliseconds stall;
  };
  const std::vector<Case> cases = {
      {"drop:after=0", 0, StreamEnd::Drop, milliseconds(0)},
      {"drop:after=3", 3, StreamEnd::Drop, milliseconds(0)},
      {"reset:after=1", 1, StreamEnd::Reset, milliseconds(0)},
      {"reset:after=25", 25, StreamEnd::Reset, milliseconds(0)},
      {"stall:after=0,for=300ms", 0, StreamEnd::None, milliseconds(300)},
      {"stall:after=4,for=2s", 4, StreamEnd::None, milliseconds(2000)},
  };
  // The clock stands still through the whole test, so the part number alone decides when an end or
  // a stall is due.
  const Clock::time_point now{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ConnectionFaults faults = Faults({c.fault});
    // Part 0 is reported as sent before part 1 is planned, which is how after=0 strikes ahead of
    // the first part. The loop runs three parts past the due one, even after a drop, to show that
    // the fault does not come back.
    for (std::int64_t part = 0; part <= c.part + 3; ++part) {
      const AfterPart after = faults.AfterPartSent(part, now);
      const bool due = part == c.part;
      EXPECT_EQ(after.end, due ? c.end : StreamEnd::None) << "part " << part;
      EXPECT_EQ(after.stall, due ? c.stall : milliseconds(0)) << "part " << part;
      EXPECT_FALSE(faults.BeforePart(part + 1, now).repeat);
    }
  }
}

TEST(ConnectionFaults, AFreezeRepeatsThePartForItsTimeThenLetsGo) {
  ConnectionFaults faults = Faults({"freeze:after=2,for=100ms"});
  const Clock::time_point start{};
  EXPECT_FALSE(faults.BeforePart(1, start).repeat);
  faults.AfterPartSent(1, start);
  EXPECT_FALSE(faults.BeforePart(2, start).repeat);
  // The freeze runs from the time given when part 2 is sent, 40 ms after `start`. Counted from
  // `start` it would be over by the step at 99 ms, which is 139 ms after `start`.
  const Clock::time_point frozen = start + milliseconds(40);
  faults.AfterPartSent(2, frozen);
  struct Step {
    std::int64_t part;
    milliseconds since;
    bool repeat;
  };
  // The freeze's end is exclusive: 99 ms still repeats, 100 ms does not. The steps share one
  // object and their order matters, since part 6 ends the freeze that part 7 must then find over.
  const std::vector<Step> steps = {
      {3, milliseconds(0), true},    {4, milliseconds(40), true},  {5, milliseconds(99), true},
      {6, milliseconds(100), false}, {7, milliseconds(50), false},  // over, even if the clock read
                                                                    // earlier
  };
  for (const Step& step : steps) {
    EXPECT_EQ(faults.BeforePart(step.part, frozen + step.since).repeat, step.repeat)
        << "part " << step.part;
    // Part numbers go on rising while the freeze repeats a picture, so part 2 is not reported a
    // second time and the freeze is not started again.
    faults.AfterPartSent(step.part, frozen + step.since);
  }
}

TEST(ConnectionFaults, JitterStaysWithinItsBoundAndSpansIt) {
  ConnectionFaults faults = Faults({"jitter:max=40ms"});
  // Starts above the bound of 40 ms, so that only a drawn delay can bring it down to 0.
  milliseconds least{1000};
  milliseconds most{0};
  std::int64_t total = 0;
  constexpr int kParts = 10'000;
  for (int part = 1; part <= kParts; ++part) {
    const milliseconds delay = faults.BeforePart(part, Clock::time_point{}).delay;
    least = std::min(least, delay);
    most = std::max(most, delay);
    total += delay.count();
  }
  // Both ends of the range can be drawn. With the 41 whole milliseconds equally likely, each is
  // expected about 244 times in 10,000 parts, so missing either end would mean a wrong range and
  // not bad luck.
  EXPECT_EQ(least, milliseconds(0));
  EXPECT_EQ(most, milliseconds(40));
  // Evenly spread delays have a deviation of about 11.8 ms, so the mean of 10,000 strays by about
  // 0.12 ms. A tolerance of 1 ms is wide for chance and still catches a lopsided draw.
  EXPECT_NEAR(static_cast<double>(total) / kParts, 20.0, 1.0);
}

TEST(ConnectionFaults, DamageStrikesItsShareOfPartsAndTheFirstListedWins) {
  struct Case {
    std::vector<std::string> faults;
    double corruptShare;
    double truncateShare;
  };
  // A part takes one damage at most. In the last case corrupt strikes half of the parts and
  // truncate strikes half of those left, 0.5 * 0.5 = 0.25. With both at p = 1 the second listed
  // never gets a turn.
  const std::vector<Case> cases = {
      {{"corrupt:p=0.3"}, 0.3, 0},
      {{"truncate:p=0.05"}, 0, 0.05},
      {{"corrupt:p=0"}, 0, 0},
      {{"corrupt:p=1", "truncate:p=1"}, 1, 0},
      {{"truncate:p=1,length=claimed", "corrupt:p=1"}, 0, 1},
      {{"corrupt:p=0.5", "truncate:p=0.5"}, 0.5, 0.25},
  };
  constexpr int kParts = 20'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults.front());
    ConnectionFaults faults = Faults(c.faults);
    std::int64_t corrupt = 0;
    std::int64_t truncate = 0;
    for (int part = 1; part <= kParts; ++part) {
      const PartPlan plan = faults.BeforePart(part, Clock::time_point{});
      corrupt += plan.damage == PartDamage::Corrupt ? 1 : 0;
      truncate += plan.damage == PartDamage::Truncate ? 1 : 0;
      // Looks at the first listed fault only, which is where the table puts the one case with
      // length=claimed.
      if (plan.damage == PartDamage::Truncate && c.faults.front().ends_with("claimed")) {
        EXPECT_EQ(plan.truncatedLength, TruncatedLength::Claimed);
      }
    }
    ExpectShare(corrupt, kParts, c.corruptShare);
    ExpectShare(truncate, kParts, c.truncateShare);
  }
}

TEST(ConnectionFaults, LateHeadAndBandwidthTakeTheStrictestAndNamesAreGivenOnce) {
  // The strictest bandwidth is listed last and the strictest late-head first, so neither "the
  // first wins" nor "the last wins" would pass. Strictest means the longest delay but the lowest
  // rate.
  const ConnectionFaults faults =
      Faults({"bandwidth:rate=2M", "late-head:after=1s", "bandwidth:rate=500k",
              "late-head:after=250ms", "corrupt"});
  EXPECT_EQ(faults.HeadDelay(), milliseconds(1000));
  EXPECT_EQ(faults.BytesPerSecond(), 500'000);
  EXPECT_EQ(faults.Names(), "bandwidth,late-head,corrupt");
  // Without faults there is no rate limit at all, which differs from a limit of 0.
  const ConnectionFaults none;
  EXPECT_FALSE(none.Any());
  EXPECT_EQ(none.HeadDelay(), milliseconds(0));
  EXPECT_FALSE(none.BytesPerSecond());
}

// The choices of one connection, part by part, as a string to compare.
std::string Choices(ConnectionFaults faults) {
  // `faults` is the function's own copy, so planning 200 parts here leaves the caller's object as
  // it was.
  std::string choices;
  for (int part = 1; part <= 200; ++part) {
    const PartPlan plan = faults.BeforePart(part, Clock::time_point{});
    // A delay of 12 ms gives "12." undamaged and "12x" damaged. The mark also parts the numbers,
    // so delays of 1 and 23 do not read the same as 12 and 3.
    choices += std::to_string(plan.delay.count()) + (plan.damage == PartDamage::None ? "." : "x");
  }
  return choices;
}

TEST(FaultPlan, TheSameSeedCameraAndOrderMakeTheSameChoicesAndOthersDiffer) {
  FaultPlan plan;
  plan.faults = {Parsed("jitter:max=1s"), Parsed("corrupt:p=0.5")};
  plan.seed = 7;
  // The baseline for the rest of the test: below, the order, the camera and the seed are each
  // changed alone.
  const std::string first = Choices(plan.For(3, 10));
  EXPECT_EQ(Choices(plan.For(3, 10)), first);
  EXPECT_NE(Choices(plan.For(3, 11)), first);
  EXPECT_NE(Choices(plan.For(4, 10)), first);
  FaultPlan reseeded = plan;
  reseeded.seed = 8;
  EXPECT_NE(Choices(reseeded.For(3, 10)), first);
  // The share is decided by a draw of its own: a connection in both shares makes the same
  // choices in each.
  FaultPlan halved = plan;
  halved.share = 0.5;
  for (std::uint64_t order = 1; order <= 20; ++order) {
    const ConnectionFaults chosen = halved.For(3, order);
    // A connection outside the half has no faults, so there are no choices to compare.
    if (chosen.Any()) {
      EXPECT_EQ(Choices(chosen), Choices(plan.For(3, order)));
    }
  }
}

TEST(FaultPlan, GivesTheFaultsToItsShareOfConnections) {
  for (const double share : {1.0, 0.5, 0.25, 0.01}) {
    SCOPED_TRACE(share);
    FaultPlan plan;
    plan.faults = {Parsed("drop")};
    plan.share = share;
    plan.seed = 1234;
    std::int64_t chosen = 0;
    constexpr int kConnections = 20'000;
    for (int order = 1; order <= kConnections; ++order) {
      const ConnectionFaults faults = plan.For(2, static_cast<std::uint64_t>(order));
      if (faults.Any()) {
        ++chosen;
        EXPECT_EQ(faults.Names(), "drop");
      }
    }
    // At a share of 0.01 the mean is 200 and the deviation about 14, so 129 to 271 chosen
    // connections pass.
    ExpectShare(chosen, kConnections, share);
  }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(FaultPlan, ARebootIsTheCameraAndNoConnectionsOwnFault) {
  FaultPlan plan;
  plan.seed = 5;
  plan.share = 0.5;
  plan.faults = {Parsed("reboot:every=3s,for=1s")};
  // The reboot is given whole although the plan's share is 0.5: the share picks connections, and
  // this fault is not theirs.
  ASSERT_TRUE(plan.Reboot().has_value());
  EXPECT_EQ(plan.Reboot()->every, milliseconds(3000));
  EXPECT_EQ(plan.Reboot()->down, milliseconds(1000));
  // Alone it gives a connection nothing; beside another, the connection has only the other.
  plan.faults.push_back(Parsed("drop"));
  // The copy keeps the seed and the share, so both plans pick the same connections and their names
  // can be compared order by order.
  FaultPlan dropOnly = plan;
  dropOnly.faults = {Parsed("drop")};
  for (std::uint64_t order = 1; order <= 50; ++order) {
    EXPECT_EQ(plan.For(1, order).Names(), dropOnly.For(1, order).Names());
  }
  EXPECT_FALSE(dropOnly.Reboot().has_value());
}

TEST(RebootCycle, GoesDownAtEachMultipleOfItsPeriodAndSkipsThoseMissed) {
  // Reboots are numbered from 1, so the first comes one full period after the start. Number n goes
  // down at n * 1000 ms and comes up 300 ms later.
  const RebootCycle cycle{milliseconds(1000), milliseconds(300)};
  const Clock::time_point start{};
  EXPECT_EQ(cycle.DownAt(start, 1), start + milliseconds(1000));
  EXPECT_EQ(cycle.UpAt(start, 1), start + milliseconds(1300));
  EXPECT_EQ(cycle.DownAt(start, 3), start + milliseconds(3000));
  struct Case {
    milliseconds now;
    std::int64_t next;
  };
  // The next reboot is strictly later than now: at exactly 1000 ms the first has begun, so the
  // answer is 2. At 4500 ms four have gone by and the fifth is next. A time before the start still
  // gives 1, not 0.
  const std::vector<Case> cases = {
      {milliseconds(-5), 1},   {milliseconds(0), 1},    {milliseconds(999), 1},
      {milliseconds(1000), 2}, {milliseconds(1300), 2}, {milliseconds(4500), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.count());
    EXPECT_EQ(cycle.NextAfter(start, start + c.now), c.next);
  }
}

}  // namespace
}  // namespace zv
