#include "testcard/Quadrants.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "core/Constants.h"

namespace zv {

namespace {

// The quadrants meet at the frame's middle, between pixels (CardPlaces). The lower black
// rectangle of the 640 x 400 card is laid out for a 480-line frame and runs past the bottom, so
// below the middle it is black to the end, at every size.
constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

void FillRun(std::uint8_t* at, int count, std::uint8_t grey) {
  if (count > 0) std::memset(at, grey, static_cast<std::size_t>(count));
}

}  // namespace

std::uint8_t QuadrantShadeAt(const CardPlaces& places, int x, int y) {
  return (x < places.splitX) == (y < places.splitY) ? kBlackGrey : kWhiteGrey;
}

void FillQuadrants(const CardPlaces& places, const GreyWindow& window) {
  const int splitX = places.splitX;
  const int splitY = places.splitY;
  const PixelBox& box = window.box;
  if (box.Empty()) return;
  // The columns left and right of the split, each filled with one value per row.
  const int leftEnd = box.right < splitX ? box.right : (box.left > splitX ? box.left : splitX);
  if (box.right - box.left == kMcuSizePx) {
    // An MCU's window, as the encoder draws one for each text MCU it codes: every row above the
    // middle is the same, and every row below, so each half's row is made once and stored
    // whole, one store a row instead of two calls to fill.
    const int leftCount = leftEnd - box.left;
    std::array<std::uint8_t, kMcuSizePx> upperRow;
    std::array<std::uint8_t, kMcuSizePx> lowerRow;
    for (int x = 0; x < kMcuSizePx; ++x) {
      upperRow[static_cast<std::size_t>(x)] = x < leftCount ? kBlackGrey : kWhiteGrey;
      lowerRow[static_cast<std::size_t>(x)] = x < leftCount ? kWhiteGrey : kBlackGrey;
    }
    // The window's fields in locals: a store through a byte pointer could change them, as far as
    // the compiler knows, which would load them again for every row.
    std::uint8_t* row = window.At(box.left, box.top);
    const std::ptrdiff_t stride = window.stride;
    const int bottom = box.bottom;
    for (int y = box.top; y < bottom; ++y, row += stride) {
      std::memcpy(row, y < splitY ? upperRow.data() : lowerRow.data(), kMcuSizePx);
    }
    return;
  }
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint8_t* row = window.At(box.left, y);
    const bool upper = y < splitY;
    FillRun(row, leftEnd - box.left, upper ? kBlackGrey : kWhiteGrey);
    FillRun(row + (leftEnd - box.left), box.right - leftEnd, upper ? kWhiteGrey : kBlackGrey);
  }
}

}  // namespace zv
