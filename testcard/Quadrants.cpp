#include "testcard/Quadrants.h"

#include <cstring>

#include "core/Constants.h"

namespace zv {

namespace {

// The quadrants meet at the frame's centre, between pixels. The lower black rectangle is laid
// out for a 480-line frame and runs past the bottom, so below the middle it is black to the end.
constexpr int kSplitX = kFrameWidthPx / 2;
constexpr int kSplitY = kFrameHeightPx / 2;
constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

void FillRun(std::uint8_t* at, int count, std::uint8_t grey) {
  if (count > 0) std::memset(at, grey, static_cast<std::size_t>(count));
}

}  // namespace

std::uint8_t QuadrantShadeAt(int x, int y) {
  return (x < kSplitX) == (y < kSplitY) ? kBlackGrey : kWhiteGrey;
}

void FillQuadrants(const GreyWindow& window) {
  const PixelBox& box = window.box;
  if (box.Empty()) return;
  // The columns left and right of the split, each filled with one value per row.
  const int leftEnd = box.right < kSplitX ? box.right : (box.left > kSplitX ? box.left : kSplitX);
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint8_t* row = window.At(box.left, y);
    const bool upper = y < kSplitY;
    FillRun(row, leftEnd - box.left, upper ? kBlackGrey : kWhiteGrey);
    FillRun(row + (leftEnd - box.left), box.right - leftEnd, upper ? kWhiteGrey : kBlackGrey);
  }
}

}  // namespace zv
