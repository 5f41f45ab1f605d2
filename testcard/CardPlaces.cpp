#include "testcard/CardPlaces.h"

#include <cstdint>

#include "core/Constants.h"

namespace zv {

namespace {

// The card as designed, at 640 x 400.
constexpr int kDesignDiscRadiusPx = kDiscRadiusPx;
constexpr int kDesignFontEmPx = static_cast<int>(kCardFontEmPx);
constexpr int kDesignSideMarginPx = 10;  // the frame number from the left, the clock from the right
constexpr int kDesignTopMarginPx = 10;   // the clock from the top
constexpr int kDesignBottomTextPx = 50;  // the bottom texts' tops above the bottom edge

}  // namespace

int ScaleCardLength(FrameSize size, int lengthPx) {
  // s = W / 640 when the width is the tighter side (W x 400 <= H x 640), else H / 400.
  const bool widthBound = static_cast<std::int64_t>(size.widthPx) * kFrameHeightPx <=
                          static_cast<std::int64_t>(size.heightPx) * kFrameWidthPx;
  const std::int64_t num = widthBound ? size.widthPx : size.heightPx;
  const std::int64_t den = widthBound ? kFrameWidthPx : kFrameHeightPx;
  return static_cast<int>((2 * lengthPx * num + den) / (2 * den));
}

CardPlaces CardPlacesFor(FrameSize size) {
  CardPlaces places;
  places.size = size;
  places.splitX = size.widthPx / 2;
  places.splitY = size.heightPx / 2;
  places.discCentreX = places.splitX;
  places.discCentreY = places.splitY;
  places.discRadiusPx = ScaleCardLength(size, kDesignDiscRadiusPx);
  places.fontEmPx = ScaleCardLength(size, kDesignFontEmPx);
  places.frameNumberX = ScaleCardLength(size, kDesignSideMarginPx);
  places.bottomTextY = size.heightPx - ScaleCardLength(size, kDesignBottomTextPx);
  places.clockRight = size.widthPx - ScaleCardLength(size, kDesignSideMarginPx);
  places.clockY = ScaleCardLength(size, kDesignTopMarginPx);
  return places;
}

}  // namespace zv
