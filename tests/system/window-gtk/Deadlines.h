// How long the window tests wait for what they expect. Generous, because the sanitizer builds
// start GTK and draw several times slower than the release build; a passing run never waits
// this long.
#pragma once

#include <chrono>

namespace zv::test {

// For a server or a program to start and show its window.
inline constexpr std::chrono::seconds kStartTimeout{30};
// For anything else the tests expect to happen promptly: a box to appear or close, a program
// to end, a stand-in opener to run.
inline constexpr std::chrono::seconds kEventTimeout{10};

}  // namespace zv::test
