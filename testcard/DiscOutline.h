// The disc's circle at one size of the card: its centre, its radius and, for each row it
// reaches, the columns inside its outline. Worked out once per size (CardGeometry holds it), so
// that drawing a disc only tests the pixels near its rays and its rim.
//
// The tests work in doubled coordinates relative to the centre, which lies on a corner between
// pixels: every pixel centre then has odd integer coordinates, so they are exact integer
// arithmetic. In doubled coordinates the rim is at 2R, and the outline of the arc is the ring of
// centres within half a pixel of it: between 2R - 1 and 2R + 1. A pixel centre's squared distance
// is the sum of two odd squares, 2 more than a multiple of 8, so it never equals one of these
// squares and no centre lies on a boundary.
#pragma once

#include <vector>

#include "testcard/CardPlaces.h"
#include "testcard/GreyWindow.h"

namespace zv {

class DiscOutline {
 public:
  explicit DiscOutline(const CardPlaces& places);

  // Where a row crosses the circles: its columns inside the outline's outer edge, and those
  // inside its inner edge, where the arc's outline cannot be (none near the top and bottom).
  struct RimColumns {
    int outerFirst = 0;
    int outerLast = -1;
    int innerFirst = 0;
    int innerLast = -1;
  };

  [[nodiscard]] int CentreX() const { return centreX_; }
  [[nodiscard]] int CentreY() const { return centreY_; }
  [[nodiscard]] int RadiusPx() const { return radius_; }
  // Squares of the doubled radii of the outline's inner edge, the rim and its outer edge.
  [[nodiscard]] int RimInnerSquared() const { return rimInnerSquared_; }
  [[nodiscard]] int RimSquared() const { return rimSquared_; }
  [[nodiscard]] int RimOuterSquared() const { return rimOuterSquared_; }

  // Doubled coordinates of pixel centres relative to the disc's centre.
  [[nodiscard]] int DoubledX(int x) const { return 2 * x + 1 - 2 * centreX_; }
  [[nodiscard]] int DoubledY(int y) const { return 2 * y + 1 - 2 * centreY_; }

  // Every pixel the disc can change, whatever its points: the box of the circle. Every pixel it
  // paints has its centre less than half a pixel outside the rim, so it lies within that box.
  [[nodiscard]] PixelBox Reach() const { return reach_; }
  // The rim's columns of row y, which lies within Reach().
  [[nodiscard]] const RimColumns& Row(int y) const {
    return rows_[static_cast<std::size_t>(y - reach_.top)];
  }

  // The largest integer whose square is at most `value` (0 <= value < 2^30).
  static int FloorSqrt(int value);

 private:
  int centreX_ = 0;
  int centreY_ = 0;
  int radius_ = 0;
  int rimInnerSquared_ = 0;
  int rimSquared_ = 0;
  int rimOuterSquared_ = 0;
  PixelBox reach_;
  std::vector<RimColumns> rows_;
};

}  // namespace zv
