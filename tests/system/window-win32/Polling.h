// How the Windows window tests wait: each wait checks its condition every 20 ms until it holds
// or its time is up. The limits are generous for a loaded machine; a passing run never waits
// this long.
#pragma once

#include <chrono>
#include <functional>

namespace zv::test {

// For a program to start under Wine, listen and show its window.
inline constexpr std::chrono::seconds kStartTimeout{20};
// For anything else expected promptly: a box to appear or close, input to arrive, a program to
// end, the opener to run.
inline constexpr std::chrono::seconds kEventTimeout{10};

// Checks `condition` every 20 ms: true as soon as it holds, false once `timeout` has passed
// without it.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace zv::test
