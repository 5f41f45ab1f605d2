// The --fault values as the command line writes them: what each reads as, and what is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fault/FaultSpec.h"

namespace zv {
namespace {

using std::chrono::milliseconds;

// Sets each field that the kinds other than reboot can fill. The interval keeps its default, so
// comparing with the parsed spec also shows that no other kind changes it.
FaultSpec Spec(FaultKind kind, std::int64_t after, milliseconds duration, double p,
               TruncatedLength length, std::int64_t rate) {
  FaultSpec spec;
  spec.kind = kind;
  spec.afterParts = after;
  spec.duration = duration;
  spec.probability = p;
  spec.length = length;
  spec.bytesPerSecond = rate;
  return spec;
}

// A reboot's time down goes into `duration`, the field that holds a stall's or a freeze's length.
// The fields not set here must come out of the parser at their defaults.
FaultSpec Reboot(milliseconds every, milliseconds down) {
  FaultSpec spec;
  spec.kind = FaultKind::Reboot;
  spec.interval = every;
  spec.duration = down;
  return spec;
}

TEST(FaultSpec, ReadsEachKindWithItsKeysAndDefaults) {
  constexpr auto kSent = TruncatedLength::Sent;
  constexpr auto kClaimed = TruncatedLength::Claimed;
  const milliseconds none{0};
  struct Case {
    std::string text;
    FaultSpec expected;
  };
  // Keys may come in either order, and one left out keeps its kind's default:
  // "stall:for=1.5s,after=3" is 1500 ms after part 3, while plain "stall" is 2000 ms after part
  // 25. For late-head, `after` is a time and not a count of parts, so it fills `duration`, as
  // jitter's `max` does. Rates count in thousands, so 1.5k is 1,500 bytes. "reboot:for=59s" just
  // fits under the default period of 60 s.
  const std::vector<Case> cases = {
      {"drop", Spec(FaultKind::Drop, 25, none, 0, kSent, 0)},
      {"drop:after=0", Spec(FaultKind::Drop, 0, none, 0, kSent, 0)},
      {"reset:after=7", Spec(FaultKind::Reset, 7, none, 0, kSent, 0)},
      {"stall", Spec(FaultKind::Stall, 25, milliseconds(2000), 0, kSent, 0)},
      {"stall:after=3,for=250ms", Spec(FaultKind::Stall, 3, milliseconds(250), 0, kSent, 0)},
      {"stall:for=1.5s,after=3", Spec(FaultKind::Stall, 3, milliseconds(1500), 0, kSent, 0)},
      {"freeze:after=1,for=2s", Spec(FaultKind::Freeze, 1, milliseconds(2000), 0, kSent, 0)},
      {"corrupt", Spec(FaultKind::Corrupt, 0, none, 0.1, kSent, 0)},
      {"corrupt:p=1", Spec(FaultKind::Corrupt, 0, none, 1, kSent, 0)},
      {"corrupt:p=0", Spec(FaultKind::Corrupt, 0, none, 0, kSent, 0)},
      {"truncate:p=0.5", Spec(FaultKind::Truncate, 0, none, 0.5, kSent, 0)},
      {"truncate:p=.25,length=claimed", Spec(FaultKind::Truncate, 0, none, 0.25, kClaimed, 0)},
      {"truncate:length=sent", Spec(FaultKind::Truncate, 0, none, 0.1, kSent, 0)},
      {"jitter", Spec(FaultKind::Jitter, 0, milliseconds(100), 0, kSent, 0)},
      {"jitter:max=0ms", Spec(FaultKind::Jitter, 0, none, 0, kSent, 0)},
      {"bandwidth", Spec(FaultKind::Bandwidth, 0, none, 0, kSent, 1'000'000)},
      {"bandwidth:rate=500k", Spec(FaultKind::Bandwidth, 0, none, 0, kSent, 500'000)},
      {"bandwidth:rate=2M", Spec(FaultKind::Bandwidth, 0, none, 0, kSent, 2'000'000)},
      {"bandwidth:rate=1.5k", Spec(FaultKind::Bandwidth, 0, none, 0, kSent, 1'500)},
      {"bandwidth:rate=1", Spec(FaultKind::Bandwidth, 0, none, 0, kSent, 1)},
      {"late-head:after=750ms", Spec(FaultKind::LateHead, 0, milliseconds(750), 0, kSent, 0)},
      {"reboot", Reboot(milliseconds(60'000), milliseconds(10'000))},
      {"reboot:every=1s,for=250ms", Reboot(milliseconds(1000), milliseconds(250))},
      {"reboot:for=0ms,every=1ms", Reboot(milliseconds(1), none)},
      {"reboot:for=59s", Reboot(milliseconds(60'000), milliseconds(59'000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<FaultSpec> parsed = ParseFault(c.text);
    // Stops the test before the next line would read the value of a failed parse.
    ASSERT_TRUE(parsed.ok()) << parsed.problem();
    // Compares the whole spec, so a key that wrote into a field of another kind would show here
    // too.
    EXPECT_EQ(parsed.value(), c.expected);
  }
}

TEST(FaultSpec, RefusesWhatItCannotReadAndSaysWhat) {
  struct Case {
    std::string text;
    std::string problem;
  };
  // Some refusals rest on a default: "reboot:every=5s" fails because the time down left out is 10
  // s, longer than the period given. Equal times are refused as well. A trailing comma or a bare
  // colon leaves an empty pair, which is reported as one that is not KEY=VALUE. Units are
  // case-sensitive, so 2M is a rate and 2m is not. NaN needs its own row because it compares false
  // with both 0 and 1, and a check for values below 0 or above 1 would let it through.
  const std::vector<Case> cases = {
      {"", "'' is not a kind of fault"},
      {"explode", "'explode' is not a kind of fault"},
      {"Drop", "'Drop' is not a kind of fault"},
      {"reboot:after=1s", "a reboot fault has no key 'after'"},
      {"reboot:every=0ms", "every: a camera cannot reboot every 0ms"},
      {"reboot:every=1s,for=1s",
       "a reboot's time down (for) must be shorter than its period (every)"},
      {"reboot:every=5s", "a reboot's time down (for) must be shorter than its period (every)"},
      {"reboot:every=2h", "every: '2h' is not a duration such as 250ms or 2s"},
      {"drop:", "'' is not KEY=VALUE in 'drop:'"},
      {"drop:after", "'after' is not KEY=VALUE in 'drop:after'"},
      {"drop:after=", "after: '' is not a number of parts"},
      {"drop:after=-1", "after: '-1' is not a number of parts"},
      {"drop:after=1e3", "after: '1e3' is not a number of parts"},
      {"drop:after=99999999999999", "after: '99999999999999' is not a number of parts"},
      {"drop:for=1s", "a drop fault has no key 'for'"},
      {"drop:after=1,after=2", "the key 'after' is given twice"},
      {"drop:after=1,", "'' is not KEY=VALUE in 'drop:after=1,'"},
      {"freeze:after=0", "after: a freeze repeats a part, so it comes after part 1 or later"},
      {"stall:for=2", "for: '2' is not a duration such as 250ms or 2s"},
      {"stall:for=-1s", "for: '-1s' is not a duration such as 250ms or 2s"},
      {"stall:for=2 s", "for: '2 s' is not a duration such as 250ms or 2s"},
      {"stall:for=3601s", "for: '3601s' is longer than an hour"},
      {"corrupt:p=1.5", "p: '1.5' is not a share from 0 to 1"},
      {"corrupt:p=-0.1", "p: '-0.1' is not a share from 0 to 1"},
      {"corrupt:p=nan", "p: 'nan' is not a share from 0 to 1"},
      {"truncate:length=all", "length: 'all' is not 'sent' or 'claimed'"},
      {"bandwidth:rate=fast", "rate: 'fast' is not a byte rate such as 500k or 2M"},
      {"bandwidth:rate=0", "rate: '0' is not from 1 byte to 10G bytes per second"},
      {"bandwidth:rate=11G", "rate: '11G' is not from 1 byte to 10G bytes per second"},
      {"bandwidth:rate=2m", "rate: '2m' is not a byte rate such as 500k or 2M"},
      {"late-head:after=5", "after: '5' is not a duration such as 250ms or 2s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<FaultSpec> parsed = ParseFault(c.text);
    ASSERT_FALSE(parsed.ok());
    // The message is compared in full, so a change to the parser's wording has to be made in this
    // table too.
    EXPECT_EQ(parsed.problem(), c.problem);
  }
}

TEST(FaultSpec, HelpListsEveryKindByTheNameItIsReadBy) {
  const std::string help = FaultKindsHelp();
  // The kinds are listed by hand, so a new one is covered only once it is added here.
  for (const FaultKind kind :
       {FaultKind::Drop, FaultKind::Reset, FaultKind::Stall, FaultKind::Freeze, FaultKind::Corrupt,
        FaultKind::Truncate, FaultKind::Jitter, FaultKind::Bandwidth, FaultKind::LateHead,
        FaultKind::Reboot}) {
    const std::string name(FaultName(kind));
    SCOPED_TRACE(name);
    // The two spaces and the colon tie the match to the entry's own heading, so a name that merely
    // occurs in another kind's description does not count.
    EXPECT_NE(help.find("  " + name + ":"), std::string::npos);
    // The bare name has to parse, which means that each kind has a usable default for every key it
    // takes. Reading the same kind back shows that the name printed and the name parsed agree.
    const Result<FaultSpec> parsed = ParseFault(name);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().kind, kind);
  }
}

}  // namespace
}  // namespace zv
