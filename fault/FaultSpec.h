// The faults a camera can be told to commit (--fault), as the command line writes them:
// `KIND` or `KIND:KEY=VALUE[,KEY=VALUE...]`, durations as `250ms` or `2s`, shares from 0 to 1,
// byte rates as `500k` or `2M`. Pure: parsed and named here, acted on by the stream worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"

namespace zv {

enum class FaultKind {
  Drop,
  Reset,
  Stall,
  Freeze,
  Corrupt,
  Truncate,
  Jitter,
  Bandwidth,
  LateHead,
  Reboot
};

// What a truncated part's Content-Length gives: the bytes sent, or those of the whole frame.
enum class TruncatedLength { Sent, Claimed };

struct FaultSpec {
  FaultKind kind = FaultKind::Drop;
  // drop, reset, stall, freeze: the part after which the fault strikes (0: right after the
  // response head, for drop, reset and stall).
  std::int64_t afterParts = 0;
  // stall, freeze, reboot: how long; jitter: the longest delay; late-head: the head's delay.
  std::chrono::milliseconds duration{0};
  // reboot: the time from the camera's start to its first reboot, and between reboots.
  std::chrono::milliseconds interval{0};
  // corrupt, truncate: the share of frames damaged.
  double probability = 0;
  TruncatedLength length = TruncatedLength::Sent;
  // bandwidth: the stream's bytes per second.
  std::int64_t bytesPerSecond = 0;

  bool operator==(const FaultSpec&) const = default;
};

// How many kinds there are, for tables indexed by kind.
inline constexpr std::size_t kFaultKindCount = 10;

// The name the command line, the log and the parts' X-Fault field give the kind.
std::string_view FaultName(FaultKind kind);

// The kind of that name; nothing for a name no kind has.
std::optional<FaultKind> FaultKindNamed(std::string_view name);

// Reads one --fault value. Keys left out take the defaults that --help lists; an unknown kind
// or key, a key given twice, or a value out of its range is a problem naming it.
Result<FaultSpec> ParseFault(std::string_view text);

// "250ms", "2s" or "1.5s": from 0 to kMaxFaultDuration.
Result<std::chrono::milliseconds> ParseFaultDuration(std::string_view text);

// "2000000", "500k" (x 1,000) or "2M" (x 1,000,000): from 1 to kMaxFaultBytesPerSecond.
Result<std::int64_t> ParseByteRate(std::string_view text);

// The help's list of the kinds with their keys and defaults, each kind from a line of its own,
// with no line end after the last.
std::string FaultKindsHelp();

}  // namespace zv
