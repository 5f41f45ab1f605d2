// The test card as Cairo draws it through the canvas: filled rectangles, Pie wedges and
// cairo_show_text. The card's own renderer is compared with it and measured against it.
#pragma once

#include <cstdint>

#include "testcard/CardScene.h"
#include "testcard/TBitmap.h"

namespace zv::test {

// The quadrants and the four wedges of `disc`, as the canvas draws them.
void DrawDiscWithCairo(TBitmap& bitmap, const DiscPoints& disc);

// The whole card for these inputs; the bitmap's canvas must have the card's font.
void DrawCardWithCairo(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                       std::int32_t rateBytesPerSec);

}  // namespace zv::test
