// The card's ground: white, with the top-left and bottom-right quadrants black.
#pragma once

#include <cstdint>

#include "testcard/CardPlaces.h"
#include "testcard/GreyWindow.h"

namespace zv {

// The grey of the ground at frame pixel (x, y).
std::uint8_t QuadrantShadeAt(const CardPlaces& places, int x, int y);

// Fills every pixel of the window with the ground, row by row with memset.
void FillQuadrants(const CardPlaces& places, const GreyWindow& window);

}  // namespace zv
