// Checks that what a client received is the stream: the exact response head, then parts whose
// heads follow the wire format and whose bodies decode as whole frames.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "http/WireFormat.h"
#include "tests/support/Loopback.h"

namespace zv::test {

// One received part: its head for a JPEG of its length, and a JPEG that decodes without a
// warning to a frame of the card's size.
::testing::AssertionResult IsValidPart(const StreamPart& part, PartPrefix prefix);

// The head and first part as a client receives them at the start of its stream.
::testing::AssertionResult IsValidStart(const std::string& head, const StreamPart& part);

// Reads the response head and then `parts` parts from `client`, checking each.
::testing::AssertionResult ReadsValidStream(LoopbackClient& client, int parts);

// Streams one frame to a first client and waits until its worker has ended, so that what the
// first frame sets up once for the whole process (fonts, caches) is in place before a test
// counts descriptors, threads or memory.
::testing::AssertionResult WarmUp(const RunningServer& server);

}  // namespace zv::test
