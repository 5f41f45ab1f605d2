// How many frames the clients decode and check in a run.
#pragma once

namespace zv::test {

// Enough for the stream to go on well past what a client reads while it probes the format; the
// sanitizer builds run the same count.
inline constexpr int kClientFrames = 100;

}  // namespace zv::test
