/*
 * Reads fault descriptions from text and holds the one table that names, parses and explains the
 * kinds. ParseFault finds the kind in the table, fills a spec with that kind's defaults, then lets
 * SetKey overwrite one field for each KEY=VALUE pair. The duration and rate parsers turn text into
 * whole milliseconds and bytes, and refuse what is out of range before converting. The first
 * problem met ends the parse, so a caller gets either a complete spec or a message. The table is
 * built once and never changes.
 */
#include "fault/FaultSpec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "core/PlainDecimal.h"

namespace zv {

namespace {

using std::chrono::milliseconds;

// The kinds with their names and the keys each takes, in the order --help lists them.
enum class Key { After, AfterTime, For, P, Length, Max, Rate, Every };

// One row of the table. The keys listed are the ones ParseFault accepts for the kind, so a new key
// needs an entry here as well as a case in SetKey and KeyName.
struct KindInfo {
  FaultKind kind;
  std::string_view name;
  std::vector<Key> keys;
  // The defaults, as the help writes them.
  std::string_view help;
};

// Built on the first call and kept until the program ends, so pointers to its rows and views of
// its names stay valid. Lookups search by kind or name and do not index, so the order matters only
// to the help.
const std::array<KindInfo, kFaultKindCount>& Kinds() {
  // Each help text fits the 61 columns the help leaves for a description.
  static const std::array<KindInfo, kFaultKindCount> kinds{{
      {FaultKind::Drop, "drop", {Key::After}, "drop:after=N (25): close (FIN) after part N"},
      {FaultKind::Reset, "reset", {Key::After}, "reset:after=N (25): reset (RST) after part N"},
      {FaultKind::Stall,
       "stall",
       {Key::After, Key::For},
       "stall:after=N,for=T (25, 2s): then nothing sent for T"},
      {FaultKind::Freeze,
       "freeze",
       {Key::After, Key::For},
       "freeze:after=N,for=T (25, 2s): part N's frame again for\n"
       "    T, then the numbers go on by parts"},
      {FaultKind::Corrupt,
       "corrupt",
       {Key::P},
       "corrupt:p=P (0.1): coded bytes of a share P of frames\n"
       "    changed, the markers kept"},
      {FaultKind::Truncate,
       "truncate",
       {Key::P, Key::Length},
       "truncate:p=P,length=sent|claimed (0.1, sent): a share P\n"
       "    of frames cut short, Content-Length the bytes sent\n"
       "    or the whole frame's"},
      {FaultKind::Jitter,
       "jitter",
       {Key::Max},
       "jitter:max=T (100ms): a random delay before each frame"},
      {FaultKind::Bandwidth,
       "bandwidth",
       {Key::Rate},
       "bandwidth:rate=B (1M): at most B bytes a second (as\n"
       "    500k or 2M)"},
      {FaultKind::LateHead,
       "late-head",
       {Key::AfterTime},
       "late-head:after=T (2s): the response head only after T"},
      {FaultKind::Reboot,
       "reboot",
       {Key::Every, Key::For},
       "reboot:every=T,for=D (60s, 10s): every T the camera's\n"
       "    connections reset and its port closed for D (every\n"
       "    connection, whatever --fault-share says)"},
  }};
  return kinds;
}

// The match is exact, including case. The pointer is null when no row has the name.
const KindInfo* InfoNamed(std::string_view name) {
  for (const KindInfo& info : Kinds()) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

// The help texts above spell out these same defaults by hand, so a change here needs the matching
// change there.
constexpr std::int64_t kDefaultAfterParts = 25;
constexpr milliseconds kDefaultDuration{2000};
constexpr double kDefaultProbability = 0.1;
constexpr milliseconds kDefaultJitter{100};
constexpr milliseconds kDefaultRebootInterval{60'000};
constexpr milliseconds kDefaultRebootDuration{10'000};
constexpr std::int64_t kDefaultBytesPerSecond = 1'000'000;
// A part count beyond this is a typing slip: a trillion parts is decades of any stream.
constexpr std::int64_t kMaxAfterParts = 1'000'000'000'000;

// After and AfterTime share a word because one counts parts and the other is a time. No kind lists
// both, so the word stays unambiguous within a kind.
std::string_view KeyName(Key key) {
  switch (key) {
    case Key::After:
    case Key::AfterTime:
      return "after";
    case Key::For:
      return "for";
    case Key::P:
      return "p";
    case Key::Length:
      return "length";
    case Key::Max:
      return "max";
    case Key::Rate:
      return "rate";
    case Key::Every:
      return "every";
  }
  return "";
}

// Fields a kind does not use keep the zero values of FaultSpec.
FaultSpec Defaults(FaultKind kind) {
  FaultSpec spec;
  spec.kind = kind;
  switch (kind) {
    case FaultKind::Drop:
    case FaultKind::Reset:
      spec.afterParts = kDefaultAfterParts;
      break;
    case FaultKind::Stall:
    case FaultKind::Freeze:
      spec.afterParts = kDefaultAfterParts;
      spec.duration = kDefaultDuration;
      break;
    case FaultKind::Corrupt:
    case FaultKind::Truncate:
      spec.probability = kDefaultProbability;
      break;
    case FaultKind::Jitter:
      spec.duration = kDefaultJitter;
      break;
    case FaultKind::Bandwidth:
      spec.bytesPerSecond = kDefaultBytesPerSecond;
      break;
    case FaultKind::LateHead:
      spec.duration = kDefaultDuration;
      break;
    case FaultKind::Reboot:
      spec.interval = kDefaultRebootInterval;
      spec.duration = kDefaultRebootDuration;
      break;
  }
  return spec;
}

// Built with += rather than "'" + text: GCC 12 warns wrongly of an overlap in the latter.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += "'";
  return quoted;
}

// The largest count has 13 digits, so longer text is refused before parsing, even when it is only
// padded with zeros. What remains fits in 64 bits.
std::optional<std::int64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 13) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  // A parse that stops early, as at the x of "25x", leaves next short of the end and is refused.
  if (error != std::errc() || next != end || value < 0 || value > kMaxAfterParts) {
    return std::nullopt;
  }
  return value;
}

// Sets `key` of `spec` from `value`; the problem names the value and what it should be.
Status SetKey(FaultSpec& spec, Key key, std::string_view value) {
  switch (key) {
    case Key::After: {
      const std::optional<std::int64_t> parts = ParseCount(value);
      if (!parts) return Problem{Quoted(value) + " is not a number of parts"};
      if (spec.kind == FaultKind::Freeze && *parts == 0) {
        return Problem{"a freeze repeats a part, so it comes after part 1 or later"};
      }
      spec.afterParts = *parts;
      return {};
    }
    case Key::Every: {
      Result<milliseconds> interval = ParseFaultDuration(value);
      if (!interval.ok()) return Problem{std::string(interval.problem())};
      // The test comes after rounding, so "0.4ms" is refused too. RebootCycle divides by this
      // interval, and a zero would break it.
      if (interval.value().count() == 0) return Problem{"a camera cannot reboot every 0ms"};
      spec.interval = interval.value();
      return {};
    }
    // These three can share the duration field because no kind takes more than one of them.
    case Key::AfterTime:
    case Key::For:
    case Key::Max: {
      Result<milliseconds> duration = ParseFaultDuration(value);
      if (!duration.ok()) return Problem{std::string(duration.problem())};
      spec.duration = duration.value();
      return {};
    }
    case Key::P: {
      const std::optional<double> p = ParsePlainDecimal(value);
      if (!p || *p > 1) return Problem{Quoted(value) + " is not a share from 0 to 1"};
      spec.probability = *p;
      return {};
    }
    case Key::Length:
      if (value == "sent") {
        spec.length = TruncatedLength::Sent;
      } else if (value == "claimed") {
        spec.length = TruncatedLength::Claimed;
      } else {
        return Problem{Quoted(value) + " is not 'sent' or 'claimed'"};
      }
      return {};
    case Key::Rate: {
      Result<std::int64_t> rate = ParseByteRate(value);
      if (!rate.ok()) return Problem{std::string(rate.problem())};
      spec.bytesPerSecond = rate.value();
      return {};
    }
  }
  return {};
}

}  // namespace

// The view points into the table's text and needs no copy. A value outside the table gives an
// empty name.
std::string_view FaultName(FaultKind kind) {
  for (const KindInfo& info : Kinds()) {
    if (info.kind == kind) return info.name;
  }
  return "";
}

std::optional<FaultKind> FaultKindNamed(std::string_view name) {
  const KindInfo* info = InfoNamed(name);
  return info != nullptr ? std::optional<FaultKind>(info->kind) : std::nullopt;
}

Result<milliseconds> ParseFaultDuration(std::string_view text) {
  double scale = 0;
  std::string_view number;
  // "ms" must be tried before "s", since "250ms" ends in both. Without a unit the scale stays 0,
  // which makes the number count as missing below.
  if (text.ends_with("ms")) {
    scale = 1;
    number = text.substr(0, text.size() - 2);
  } else if (text.ends_with('s')) {
    scale = 1000;
    number = text.substr(0, text.size() - 1);
  }
  const std::optional<double> value =
      scale > 0 ? ParsePlainDecimal(number) : std::optional<double>();
  if (!value) return Problem{Quoted(text) + " is not a duration such as 250ms or 2s"};
  // Rounds to whole milliseconds, so "1.5s" gives 1500. The limit is compared while the value is
  // still a double, which keeps the cast within range.
  const double ms = std::round(*value * scale);
  if (ms > static_cast<double>(kMaxFaultDuration.count())) {
    return Problem{Quoted(text) + " is longer than an hour"};
  }
  return milliseconds(static_cast<std::int64_t>(ms));
}

// The suffixes are case sensitive, and a number without one counts plain bytes.
Result<std::int64_t> ParseByteRate(std::string_view text) {
  double scale = 1;
  std::string_view number = text;
  if (text.ends_with('k')) {
    scale = 1e3;
    number.remove_suffix(1);
  } else if (text.ends_with('M')) {
    scale = 1e6;
    number.remove_suffix(1);
  } else if (text.ends_with('G')) {
    scale = 1e9;
    number.remove_suffix(1);
  }
  const std::optional<double> value = ParsePlainDecimal(number);
  if (!value) return Problem{Quoted(text) + " is not a byte rate such as 500k or 2M"};
  const double bytes = std::round(*value * scale);
  // The range applies to the rounded value: "0.6" becomes 1 and passes, while "0.4" becomes 0 and
  // is refused.
  if (bytes < 1 || bytes > static_cast<double>(kMaxFaultBytesPerSecond)) {
    return Problem{Quoted(text) + " is not from 1 byte to 10G bytes per second"};
  }
  return static_cast<std::int64_t>(bytes);
}

Result<FaultSpec> ParseFault(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the whole text is the name.
  const std::string_view name = text.substr(0, colon);
  const KindInfo* info = InfoNamed(name);
  if (info == nullptr) return Problem{Quoted(name) + " is not a kind of fault"};
  FaultSpec spec = Defaults(info->kind);
  // A bare kind such as "drop" is complete with its defaults. "drop:" is not, because the empty
  // pair after the colon has no equals sign.
  if (colon == std::string_view::npos) return spec;

  std::vector<Key> given;
  std::string_view rest = text.substr(colon + 1);
  // Takes one pair per pass. For "stall:after=0,for=500ms" the first pass turns the default 25
  // into 0 and the second turns 2s into 500ms. A trailing comma leaves an empty pair, which is
  // refused.
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    // Only the first equals sign splits the pair; later ones belong to the value.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) {
      return Problem{Quoted(pair) + " is not KEY=VALUE in " + Quoted(text)};
    }
    const std::string_view keyName = pair.substr(0, equals);
    const std::string_view value = pair.substr(equals + 1);
    std::optional<Key> key;
    for (const Key candidate : info->keys) {
      if (KeyName(candidate) == keyName) key = candidate;
    }
    if (!key) {
      return Problem{"a " + std::string(info->name) + " fault has no key " + Quoted(keyName)};
    }
    for (const Key done : given) {
      // Refused so that the outcome never depends on which of two values came last.
      if (done == *key) return Problem{"the key " + Quoted(keyName) + " is given twice"};
    }
    given.push_back(*key);
    if (Status set = SetKey(spec, *key, value); !set.ok()) {
      return Problem{std::string(keyName) + ": " + set.problem()};
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  // A camera down for as long as its period would never listen again.
  if (spec.kind == FaultKind::Reboot && spec.duration >= spec.interval) {
    return Problem{"a reboot's time down (for) must be shorter than its period (every)"};
  }
  return spec;
}

std::string FaultKindsHelp() {
  std::string help;
  for (const KindInfo& info : Kinds()) {
    // The separator goes before each entry but the first, which leaves no line end after the last.
    if (!help.empty()) help += '\n';
    help += "  ";
    help += info.help;
  }
  return help;
}

}  // namespace zv
