// Checks that a frame a client decoded shows the test card the stream draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/support/JpegFile.h"
#include "tests/system/interop/RawVideoFile.h"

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

// Whether `frame` shows `frameNumber`; ShowsFrameNumber, or a check against other references.
using FrameNumberCheck =
    std::function<::testing::AssertionResult(const DecodedImage& frame, std::int32_t frameNumber)>;

// The card as this process draws it for frame `frameNumber`, at 0 ms and a rate of 0, not
// compressed.
DecodedImage DrawnCard(std::int32_t frameNumber);

// How many pixels of the frame number's cell lie on different sides of the middle grey in
// `frame` and in `reference`, both 640 x 400 pictures; the reference's cell is read
// `referenceRowsDown` rows lower, for a text engine that draws the same line higher.
int NumberCellMismatches(const DecodedImage& frame, const DecodedImage& reference,
                         int referenceRowsDown = 0);

// Whether the frame number's cells of `frame` and `reference` show the same text, with the room
// ShowsFrameNumber leaves for the blur of compression.
::testing::AssertionResult ShowsSameNumberAs(const DecodedImage& frame,
                                             const DecodedImage& reference);

// Whether a client's output holds exactly `count` whole frames, each showing the card with its
// number, 1 to `count` in order, and whether the number check tells neighbouring numbers apart.
::testing::AssertionResult ShowsNumberedCards(
    RawVideoFile& frames, std::size_t count,
    const FrameNumberCheck& showsNumber = ShowsFrameNumber);

}  // namespace zv::test
