// The turning disc, drawn pixel by pixel without anti-aliasing: four pie wedges of the circle of
// radius 150 centred on the corner (320, 200), each filled and outlined with a 1-pixel pen.
//
// A pixel belongs to a shape when its centre (x + 0.5, y + 0.5) does. The wedge from ray a to
// ray b is the part of the disc swept counter-clockwise, as seen on the screen, from a to b; its
// outline is the pixels whose centres lie within half a pixel of its arc or of one of its two
// radii. The wedges are painted in the card's order, each fill then its outline, and a later
// shape covers an earlier one. The tests work in doubled coordinates relative to the centre, in
// which every pixel centre has odd integer coordinates, so they are exact integer arithmetic.
#pragma once

#include <array>
#include <cstdint>

#include "testcard/CardScene.h"

namespace zv {

class DiscRaster {
 public:
  explicit DiscRaster(const DiscPoints& points);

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
    double inverseStep = 0.0;  // 1 / (2 dy), to find where the band crosses a row
  };
  // A wedge from ray `from` counter-clockwise to ray `to`; `narrow` when it spans less than half
  // a turn, so that a pixel must be past `from` and short of `to` rather than either.
  struct Wedge {
    int from = 0;
    int to = 0;
    bool narrow = true;
    std::uint8_t fill = 0;
    std::uint8_t outline = 0;
  };
  // A run of pixels first <= x <= last.
  struct Run {
    int first = 0;
    int last = -1;
  };

  static Ray MakeRay(int dx, int dy);
  // The pixels of row y around ray `ray`'s line that ShadeAt must look at one by one: its band,
  // and the pixels on both sides of where the row crosses the line. Empty if the row misses it.
  [[nodiscard]] Run NearLine(const Ray& ray, int doubledY) const;

  std::array<Ray, 4> rays_;
  // The wedges in the reverse of the order they are painted in, so the first that claims a
  // pixel decides it.
  std::array<Wedge, 4> topFirst_;
};

}  // namespace zv
