// One connection's faults as a schedule: asked before and after each part, it says what the
// stream worker does to that part and to the connection. It does nothing itself and reads no
// clock: the worker passes the time, so that tests can drive it as a table.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fault/FaultRandom.h"
#include "fault/FaultSpec.h"

namespace zv {

enum class PartDamage { None, Corrupt, Truncate };

// What happens to the connection once a part (or, as part 0, the response head) has been sent.
enum class StreamEnd { None, Drop, Reset };

struct PartPlan {
  // How long to wait before the part, on top of the frame schedule (jitter).
  std::chrono::milliseconds delay{0};
  // Send the previous part's frame again, its number and clock unchanged (a freeze).
  bool repeat = false;
  PartDamage damage = PartDamage::None;
  TruncatedLength truncatedLength = TruncatedLength::Sent;
};

struct AfterPart {
  StreamEnd end = StreamEnd::None;
  // How long nothing is sent before the next part (a stall).
  std::chrono::milliseconds stall{0};
};

class ConnectionFaults {
 public:
  using Clock = std::chrono::steady_clock;

  // No faults.
  ConnectionFaults() = default;
  ConnectionFaults(std::vector<FaultSpec> faults, FaultRandom random);

  [[nodiscard]] bool Any() const { return !faults_.empty(); }
  // The faults' names, in the order given, each once, joined by commas: "drop,corrupt".
  [[nodiscard]] std::string Names() const;

  // How long the response head waits (late-head); zero without one.
  [[nodiscard]] std::chrono::milliseconds HeadDelay() const;
  // The stream's byte rate limit (bandwidth); nothing without one, the lowest with several.
  [[nodiscard]] std::optional<std::int64_t> BytesPerSecond() const;

  // Before part `part` (from 1), at `now`.
  PartPlan BeforePart(std::int64_t part, Clock::time_point now);
  // After part `part` has been sent (0: the response head), at `now`.
  AfterPart AfterPartSent(std::int64_t part, Clock::time_point now);

  // The sequence the damage draws on, after the schedule's own draws for the part.
  FaultRandom& Random() { return random_; }

 private:
  std::vector<FaultSpec> faults_;
  FaultRandom random_{0, 0, 0};
  // Until when the frame sent last is sent again; nothing while no freeze runs.
  std::optional<Clock::time_point> frozenUntil_;
};

}  // namespace zv
