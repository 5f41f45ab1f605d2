// The test card as a grey frame, drawn into a bitmap the way the program draws it.
#pragma once

#include <cstdint>

#include "testcard/TBitmap.h"
#include "tests/support/GreyFrame.h"

namespace zv::test {

// The green of every pixel of a bitmap of the frame's size; the card's are grey.
GreyFrame FromBitmap(const TBitmap& bitmap);

// The test card's frame for these inputs (see DrawTestCard).
GreyFrame CardFrame(std::uint32_t tickMs, std::int32_t frameNumber, std::int32_t rateBytesPerSec);

}  // namespace zv::test
