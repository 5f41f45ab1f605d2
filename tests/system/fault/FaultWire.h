// What the fault tests share: a server committing given faults, and the ways a stream ends.
#pragma once

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault/FaultPlan.h"
#include "server/StreamOptions.h"
#include "tests/support/Loopback.h"

namespace zv::test {

// Options whose every connection commits `faults`, with the random choices of `seed`.
inline StreamOptions FaultOptions(const std::vector<std::string>& faults, std::uint64_t seed = 1,
                                  std::optional<double> framesPerSecond = std::nullopt,
                                  PartStamps stamps = PartStamps::Off) {
  auto plan = std::make_shared<FaultPlan>();
  for (const std::string& text : faults) {
    Result<FaultSpec> spec = ParseFault(text);
    EXPECT_TRUE(spec.ok()) << text << ": " << spec.problem();
    if (spec.ok()) plan->faults.push_back(spec.value());
  }
  plan->seed = seed;
  StreamOptions options;
  options.faults = std::move(plan);
  options.framesPerSecond = framesPerSecond;
  options.http.stamps = stamps;
  return options;
}

// A field's value in a part head, or nothing.
inline std::optional<std::string> HeadField(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + name.size() + 4;
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace zv::test
