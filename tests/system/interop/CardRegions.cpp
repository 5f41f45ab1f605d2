#include "tests/system/interop/CardRegions.h"

#include "testcard/CardGeometry.h"
#include "testcard/CardPlaces.h"

namespace zv::test {

namespace {

// How far compression's blur reaches around the texts, in pixels at any size.
constexpr int kBlurPx = 4;
// The widths set aside for the texts on the 640 x 400 card: every frame number and clock a test
// reaches, up to ten digits, fits, and so does the longest rate, "1023 octets/s".
constexpr int kDesignNumberInkWidthPx = 240;
constexpr int kDesignNumberCellWidthPx = 250;
constexpr int kDesignClockWidthPx = 250;
constexpr int kDesignRateWidthPx = 260;
// Every digit's left side bearing is under 5 pixels of the 640 x 400 card, and so is the right
// one of "s"; that of "1", the widest, is under 8. The ranges leave some more room.
constexpr int kDesignNumberStartRoomPx = 10;
constexpr int kDesignClockEndRoomPx = 15;
constexpr int kDesignRateEndRoomPx = 10;
// The clock's ink may reach a pixel past its cell's right edge, blurred.
constexpr int kClockBlurPx = 1;

}  // namespace

CardRegions CardRegionsFor(FrameSize size) {
  const CardGeometry& geometry = CardGeometry::For(size);
  const CardPlaces& places = geometry.Places();
  const int cellHeightPx = geometry.Atlas().CellHeightPx();
  const auto scaled = [size](int designPx) { return ScaleCardLength(size, designPx); };
  const PixelBox frame{0, 0, size.widthPx, size.heightPx};

  CardRegions regions;
  regions.size = size;
  regions.splitX = places.splitX;
  regions.splitY = places.splitY;
  regions.discCentreX = places.discCentreX;
  regions.discCentreY = places.discCentreY;
  regions.discRadiusPx = places.discRadiusPx;
  regions.fontEmPx = places.fontEmPx;

  const int bottomTextEnd = places.bottomTextY + cellHeightPx;
  const PixelBox numberInk{places.frameNumberX, places.bottomTextY,
                           places.frameNumberX + scaled(kDesignNumberInkWidthPx), bottomTextEnd};
  const PixelBox clockInk{places.clockRight - scaled(kDesignClockWidthPx), places.clockY,
                          places.clockRight + kBlurPx, places.clockY + cellHeightPx};
  const PixelBox rateInk{size.widthPx - scaled(kDesignRateWidthPx), places.bottomTextY,
                         size.widthPx, bottomTextEnd};
  regions.numberInk = numberInk.Intersection(frame);
  regions.clockInk = clockInk.Intersection(frame);
  regions.rateInk = rateInk.Intersection(frame);
  regions.numberCell =
      PixelBox{numberInk.left - kBlurPx, numberInk.top - kBlurPx,
               places.frameNumberX + scaled(kDesignNumberCellWidthPx), numberInk.bottom + kBlurPx}
          .Intersection(frame);
  regions.clockCell =
      PixelBox{clockInk.left, clockInk.top - kBlurPx, clockInk.right, clockInk.bottom + kBlurPx}
          .Intersection(frame);
  regions.rateCell =
      PixelBox{places.splitX, rateInk.top - kBlurPx, rateInk.right, rateInk.bottom + kBlurPx}
          .Intersection(frame);

  regions.numberLeftmostMin = places.frameNumberX;
  regions.numberLeftmostMax = places.frameNumberX + scaled(kDesignNumberStartRoomPx);
  regions.clockRightmostMin = places.clockRight - scaled(kDesignClockEndRoomPx);
  regions.clockRightmostMax = places.clockRight + kClockBlurPx;
  regions.rateRightmostMin = size.widthPx - scaled(kDesignRateEndRoomPx);
  regions.rateRightmostMax = size.widthPx - 1;
  return regions;
}

}  // namespace zv::test
