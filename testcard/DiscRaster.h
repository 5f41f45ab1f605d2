// The turning disc, drawn pixel by pixel without anti-aliasing: four pie wedges of the card's
// circle (DiscOutline: radius 150 centred on the corner (320, 200) at 640 x 400), each filled and
// outlined with a 1-pixel pen.
//
// A pixel belongs to a shape when its centre (x + 0.5, y + 0.5) does. The wedge from ray a to
// ray b is the part of the disc swept counter-clockwise, as seen on the screen, from a to b; its
// outline is the pixels whose centres lie within half a pixel of its arc or of one of its two
// radii. The wedges are painted in the card's order, each fill then its outline, and a later
// shape covers an earlier one. The tests work in DiscOutline's doubled coordinates.
#pragma once

#include <array>
#include <cstdint>

#include "testcard/CardScene.h"
#include "testcard/DiscOutline.h"

namespace zv {

class DiscRaster {
 public:
  // `outline` must outlive the raster.
  DiscRaster(const DiscOutline& outline, const DiscPoints& points);

  // The grey of frame pixel (x, y) once the disc is drawn over `ground`, the grey it had before.
  [[nodiscard]] std::uint8_t ShadeAt(int x, int y, std::uint8_t ground) const;

  // Draws the disc over the pixels left <= x < right of row y. `row` points at pixel `left`
  // and holds the ground. Each pixel gets ShadeAt's value: runs of one grey are found per row
  // and filled at once, and only pixels near a ray or the rim are worked out one by one.
  void RenderRow(int y, int left, int right, std::uint8_t* row) const;

 private:
  // A ray from the centre to one of the rounded rim points, and the band of pixel centres within
  // half a pixel of its line: bandLow <= cross <= bandHigh, where cross is the cross product of
  // the ray with the doubled pixel centre.
  struct Ray {
    int dx = 0;
    int dy = 0;
    int bandLow = 0;
    int bandHigh = 0;
    // Where the band crosses a row (for dy != 0): its middle column is
    // (dx * Y + middleOffset) * inverseStep, and it reaches halfWidth columns either side, with
    // room to spare for rounding.
    double middleOffset = 0.0;
    double inverseStep = 0.0;
    double halfWidth = 0.0;
  };
  // A run of pixels first <= x <= last.
  struct Run {
    int first = 0;
    int last = -1;
  };

  static Ray MakeRay(int dx, int dy, int centreX);
  // ShadeAt for the pixels first <= x <= last of row y, stepping the tests along the row, where
  // `nearLines` are the rays' NearLine columns in the row. Returns the fromSides of the pixel
  // after the run.
  unsigned ShadeRun(int first, int last, int y, const std::array<Run, 4>& nearLines, int left,
                    std::uint8_t* row) const;
  // The columns of row y near ray `ray`'s line: its band, and the pixels on both sides of where
  // the row crosses the line. Empty if the row misses it.
  [[nodiscard]] static Run NearLine(const Ray& ray, int doubledY);

  const DiscOutline* outline_;
  std::array<Ray, 4> rays_;
  // For each value of fromSides, the wedges holding the centre (see DiscRaster.cpp).
  const std::array<std::uint8_t, 16>* wedgesHolding_ = nullptr;
};

}  // namespace zv
