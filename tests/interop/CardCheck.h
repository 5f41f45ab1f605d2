// Checks that a frame a client decoded shows the test card the stream draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/interop/RawVideoFile.h"
#include "tests/support/JpegFile.h"

namespace zv::test {

// Whether `frame` is a 640 x 400 picture of the card: black top-left and bottom-right
// quadrants on white; the disc of radius 150 at (320, 200) with two opposite black quarters
// and two white ones, at whatever angle it has turned to, and its rim; dark ink on white in the
// frame number's cell at (10, 350) and in the clock's cell ending at x = 630; light ink on black
// in the rate's cell ending at the right edge. The failure message lists what differs.
::testing::AssertionResult ShowsTestCard(const DecodedImage& frame);

// Whether the frame number's cell shows `frameNumber`, compared pixel for pixel with the cell
// as the program draws it, with a little room for the blur of compression.
::testing::AssertionResult ShowsFrameNumber(const DecodedImage& frame, std::int32_t frameNumber);

// Whether a client's output holds exactly `count` whole frames, each showing the card with its
// number, 1 to `count` in order, and whether the number check tells neighbouring numbers apart.
::testing::AssertionResult ShowsNumberedCards(RawVideoFile& frames, std::size_t count);

}  // namespace zv::test
