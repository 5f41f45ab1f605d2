// Checks that a frame a client decoded shows the test card the stream draws.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "testcard/FrameSize.h"
#include "tests/support/JpegFile.h"
#include "tests/system/interop/RawVideoFile.h"

namespace zv::test {

// Every check below takes the size the frame should have, 640 x 400 unless said otherwise, and
// looks for the quadrants, the disc and the texts where the card of that size has them
// (CardPlacesFor).

// Whether `frame` is a picture of the card at `size`. At 640 x 400: black top-left and
// bottom-right quadrants on white; the disc of radius 150 at (320, 200) with two opposite black
// quarters and two white ones, at whatever angle it has turned to, and its rim; dark ink on white
// in the frame number's cell at (10, 350) and in the clock's cell ending at x = 630; light ink on
// black in the rate's cell ending at the right edge. At other sizes, the same scaled. The failure
// message lists what differs.
::testing::AssertionResult ShowsTestCard(const DecodedImage& frame, FrameSize size = {});

// Whether the frame number's cell shows `frameNumber`, compared pixel for pixel with the cell
// as the program draws it at `size`, with a little room for the blur of compression. Where the
// card is too small for its glyphs to keep their shapes through compression (an em under 24
// pixels, on cards smaller than about 384 x 240), the cell must be near the drawn number in grey
// level, and nearer to it than to any number it could be taken for: those either side, and those
// that differ in one digit. At the very smallest sizes, with a 4-pixel em, some digits are so
// nearly the same smudge that at qualities below the default a number may not be told from such
// a look-alike.
::testing::AssertionResult ShowsFrameNumber(const DecodedImage& frame, std::int32_t frameNumber,
                                            FrameSize size = {});

// Whether `frame` shows `frameNumber`; ShowsFrameNumber, or a check against other references.
using FrameNumberCheck =
    std::function<::testing::AssertionResult(const DecodedImage& frame, std::int32_t frameNumber)>;

// The card as this process draws it at `size` for frame `frameNumber`, at 0 ms and a rate of 0,
// not compressed.
DecodedImage DrawnCard(std::int32_t frameNumber, FrameSize size = {});

// How many pixels of the frame number's cell lie on different sides of the middle grey in
// `frame` and in `reference`, two pictures of the same size, one the card is drawn at; the
// reference's cell is read `referenceRowsDown` rows lower, for a text engine that draws the same
// line higher. Pictures of different sizes, or of a size with no card, have no cell to compare:
// they differ in the largest count there is.
int NumberCellMismatches(const DecodedImage& frame, const DecodedImage& reference,
                         int referenceRowsDown = 0);

// Whether the frame number's cells of `frame` and `reference`, both of `size`, show the same
// text, with the room ShowsFrameNumber leaves for the blur of compression. Where the glyphs are
// too small to keep their shapes, only their nearness in grey level is checked: at the very
// smallest sizes, that may not tell neighbouring numbers apart.
::testing::AssertionResult ShowsSameNumberAs(const DecodedImage& frame,
                                             const DecodedImage& reference, FrameSize size = {});

// Whether a client's output holds exactly `count` whole frames, each showing the card at the
// file's frame size with its number, 1 to `count` in order, and whether the number check tells
// neighbouring numbers apart. Without a check of its own, the numbers are read by
// ShowsFrameNumber at the file's frame size. A client that may lose frames (RTP over UDP) is
// allowed `missingAtMost` of them: the numbers must still rise from frame to frame, and none
// be above `count` + `missingAtMost`, so that a late first frame counts among the losses.
::testing::AssertionResult ShowsNumberedCards(RawVideoFile& frames, std::size_t count,
                                              const FrameNumberCheck& showsNumber = {},
                                              std::size_t missingAtMost = 0);

}  // namespace zv::test
