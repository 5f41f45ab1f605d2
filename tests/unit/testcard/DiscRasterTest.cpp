// The disc: its rim points, its turning direction, the row renderer against the per-pixel rule,
// the pixels it can reach, and how close it comes to the Pie wedges Cairo used to draw.
#include "testcard/DiscRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardScene.h"
#include "testcard/Quadrants.h"
#include "testcard/TBitmap.h"
#include "testing/CairoCard.h"
#include "tests/support/RenderedCard.h"

namespace zv {
namespace {

using test::CardPixels;
using test::kLongSweeps;
using test::kTurnMs;

// Ticks every `step` ms over a whole turn.
std::vector<std::uint32_t> TicksOverATurn(std::uint32_t step) {
  std::vector<std::uint32_t> ticks;
  for (std::uint32_t tick = 0; tick < kTurnMs; tick += step) ticks.push_back(tick);
  return ticks;
}

// Ticks at which a ray from the centre to a rim point has a whole length (3-4-5 triangles and
// the right angles): pixel centres can then lie exactly on the edges of its outline.
std::vector<std::uint32_t> TicksWithWholeRays() {
  std::vector<std::uint32_t> ticks;
  for (std::uint32_t tick = 0; tick < kTurnMs; ++tick) {
    const DiscPoints points = DiscPointsAt(CardGeometry::Default().Places(), tick);
    for (int k = 0; k < 4; ++k) {
      const int dx = points.xy[2 * k] - kDiscCentreXPx;
      const int dy = points.xy[2 * k + 1] - kDiscCentreYPx;
      const auto length = static_cast<int>(std::lround(std::hypot(dx, dy)));
      if (length * length == dx * dx + dy * dy) {
        ticks.push_back(tick);
        break;
      }
    }
  }
  return ticks;
}

struct PointsCase {
  std::uint32_t tickMs;
  DiscPoints expected;
};

class DiscPointsTest : public testing::TestWithParam<PointsCase> {};

// The rim points are 150 * cos and sin of the tick in radians, rounded half to even; the values
// below were worked out apart from the program, with 40-digit arithmetic.
TEST_P(DiscPointsTest, AreTheRoundedRimPointsOfTheClockAngle) {
  EXPECT_EQ(DiscPointsAt(CardGeometry::Default().Places(), GetParam().tickMs), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, DiscPointsTest,
    testing::Values(
        // On the axes: right, up, left, down.
        PointsCase{0, {{470, 200, 320, 50, 170, 200, 320, 350}}},
        // 0.64 rad: s = 89.58, c = 120.31; the rays are 3-4-5 triangles of length 150.
        PointsCase{640, {{440, 110, 230, 80, 200, 290, 410, 320}}},
        // 0.785 rad, just short of 45 degrees: s = 106.02, c = 106.11.
        PointsCase{785, {{426, 94, 214, 94, 214, 306, 426, 306}}},
        // 1.571 rad, just past a quarter turn: s = 150.00, c = -0.03.
        PointsCase{1571, {{320, 50, 170, 200, 320, 350, 470, 200}}},
        // 4294967.295 rad, the last tick: s = 148.09, c = -23.85.
        PointsCase{4294967295u, {{296, 52, 172, 224, 344, 348, 468, 176}}}),
    [](const testing::TestParamInfo<PointsCase>& info) {
      return "Tick" + std::to_string(info.param.tickMs);
    });

// The disc's wedge from p0 to p1 (and the one opposite) is black; both run counter-clockwise on
// the screen from the clock's angle. Probes in the middle of each quarter, at several radii and
// at many angles over a turn, tell a disc that turns or sweeps the other way: it is off by at
// least a quarter at all but a few angles.
TEST(DiscTest, TurnsCounterClockwiseOnTheScreenWithTheBlackQuartersFromTheClockAngle) {
  for (const std::uint32_t tick : TicksOverATurn(kLongSweeps ? 61 : 457)) {
    const CardPixels frame = test::RenderDisc(DiscPointsAt(CardGeometry::Default().Places(), tick));
    const double theta = tick / 1000.0;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const double angle = theta + (quarter + 0.5) * std::numbers::pi / 2;
      for (const double radius : {20.0, 75.0, 140.0}) {
        // Up on the screen is towards smaller y.
        const int x = static_cast<int>(std::floor(kDiscCentreXPx + radius * std::cos(angle)));
        const int y = static_cast<int>(std::floor(kDiscCentreYPx - radius * std::sin(angle)));
        EXPECT_EQ(frame.At(x, y), quarter % 2 == 0 ? 0 : 255)
            << "tick " << tick << ", quarter " << quarter << ", radius " << radius;
      }
    }
  }
}

TEST(DiscTest, AtTickZeroTheBlackQuartersAreUpperRightAndLowerLeft) {
  const CardPixels frame = test::RenderDisc(DiscPointsAt(CardGeometry::Default().Places(), 0));
  // Around the centre, 50 pixels out along each diagonal, and next to each ray.
  EXPECT_EQ(frame.At(370, 150), 0);  // upper right
  EXPECT_EQ(frame.At(270, 250), 0);  // lower left
  EXPECT_EQ(frame.At(270, 150), 255);
  EXPECT_EQ(frame.At(370, 250), 255);
  EXPECT_EQ(frame.At(400, 198), 0);    // above the ray to the right
  EXPECT_EQ(frame.At(400, 202), 255);  // below it
  EXPECT_EQ(frame.At(322, 100), 0);    // right of the ray upwards
  EXPECT_EQ(frame.At(317, 100), 255);  // left of it
}

// The row renderer fills runs at once and looks at single pixels only near the rays and the
// rim; over a turn, and at every tick where pixel centres lie on outline edges, each pixel must
// still have exactly the grey that the per-pixel rule gives it.
TEST(DiscRasterTest, RowsGiveEveryPixelThePerPixelRulesGrey) {
  std::vector<std::uint32_t> ticks = TicksOverATurn(kLongSweeps ? 7 : 331);
  const std::vector<std::uint32_t> whole = TicksWithWholeRays();
  ASSERT_FALSE(whole.empty());
  for (std::size_t i = 0; i < whole.size(); i += kLongSweeps ? 1 : 16) ticks.push_back(whole[i]);
  ticks.push_back(4294967295u);

  for (const std::uint32_t tick : ticks) {
    const DiscPoints points = DiscPointsAt(CardGeometry::Default().Places(), tick);
    const DiscRaster raster(CardGeometry::Default().Disc(), points);
    const CardPixels frame = test::RenderDisc(points);
    int wrong = 0;
    for (int y = 0; y < kFrameHeightPx; ++y) {
      for (int x = 0; x < kFrameWidthPx; ++x) {
        const std::uint8_t expected =
            raster.ShadeAt(x, y, QuadrantShadeAt(CardGeometry::Default().Places(), x, y));
        if (frame.At(x, y) != expected && ++wrong <= 5) {
          ADD_FAILURE() << "tick " << tick << " at (" << x << ", " << y
                        << "): " << int{frame.At(x, y)} << ", not " << int{expected};
        }
      }
    }
    ASSERT_EQ(wrong, 0) << "tick " << tick;
  }
}

// Over a turn, the pixels the disc changes fill its reach exactly: none lies outside it, and
// some lie on each of its four edges, so windows that skip the disc skip no more than they may.
TEST(DiscRasterTest, ChangesPixelsOnlyInsideItsReachAndUpToItsEdges) {
  const PixelBox reach = DiscReach(CardGeometry::Default().Places());
  PixelBox changed{kFrameWidthPx, kFrameHeightPx, 0, 0};
  for (const std::uint32_t tick : TicksOverATurn(kLongSweeps ? 7 : 97)) {
    const CardPixels frame = test::RenderDisc(DiscPointsAt(CardGeometry::Default().Places(), tick));
    for (int y = 0; y < kFrameHeightPx; ++y) {
      for (int x = 0; x < kFrameWidthPx; ++x) {
        if (frame.At(x, y) == QuadrantShadeAt(CardGeometry::Default().Places(), x, y)) continue;
        ASSERT_TRUE(reach.Intersects({x, y, x + 1, y + 1}))
            << "tick " << tick << " changed (" << x << ", " << y << ")";
        changed = {std::min(changed.left, x), std::min(changed.top, y),
                   std::max(changed.right, x + 1), std::max(changed.bottom, y + 1)};
      }
    }
  }
  EXPECT_EQ(changed, reach);
  EXPECT_TRUE(DiscCanTouch(CardGeometry::Default().Places(),
                           {reach.right - 1, reach.bottom - 1, reach.right, reach.bottom}));
  EXPECT_FALSE(DiscCanTouch(CardGeometry::Default().Places(),
                            {reach.right, 0, kFrameWidthPx, kFrameHeightPx}));
  EXPECT_FALSE(DiscCanTouch(CardGeometry::Default().Places(), {0, 0, kFrameWidthPx, reach.top}));
}

// How far the centre of pixel (x, y) lies from the rim and from the nearest radius of `points`.
struct EdgeDistance {
  double rim;
  double radius;
};

EdgeDistance DistanceFromEdges(const DiscPoints& points, int x, int y) {
  const double u = x + 0.5 - kDiscCentreXPx;
  const double v = y + 0.5 - kDiscCentreYPx;
  EdgeDistance distance{std::abs(std::hypot(u, v) - kDiscRadiusPx), 1e9};
  for (int k = 0; k < 4; ++k) {
    const double dx = points.xy[2 * k] - kDiscCentreXPx;
    const double dy = points.xy[2 * k + 1] - kDiscCentreYPx;
    const double length = std::hypot(dx, dy);
    const double along = (u * dx + v * dy) / length;
    const double across = std::abs(u * dy - v * dx) / length;
    const double fromSegment =
        along < 0 ? std::hypot(u, v)
                  : (along > kDiscRadiusPx ? std::hypot(along - kDiscRadiusPx, across) : across);
    distance.radius = std::min(distance.radius, fromSegment);
  }
  return distance;
}

// The disc is drawn the way Cairo's Pie drew it without anti-aliasing, up to single pixels on
// the outlines: Cairo draws the rim as flattened Bezier curves, a few hundredths of a pixel off
// the true circle, rounds its polygons' corners to 1/256 pixel, and joins the outline's sides
// with mitres at the centre and where the radii meet the arc. Over a turn, every pixel that
// differs lies within a pixel and a half of the rim or of a radius, and no frame has more than
// a few dozen of them: 25 on average and 92 at most (at ticks whose rays have whole lengths)
// among the disc's 90000 pixels.
TEST(DiscRasterTest, DiffersFromCairosPiesOnlyInSinglePixelsOnTheOutlines) {
  constexpr int kMostDifferencesPerFrame = 120;
  constexpr double kNearEdgePx = 1.5;
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  std::vector<std::uint32_t> ticks = TicksOverATurn(kLongSweeps ? 37 : 739);
  ticks.push_back(640);  // rays of whole length, 3-4-5 triangles
  for (const std::uint32_t tick : ticks) {
    const DiscPoints points = DiscPointsAt(CardGeometry::Default().Places(), tick);
    test::DrawDiscWithCairo(bitmap, points);
    const CardPixels frame = test::RenderDisc(points);
    int differences = 0;
    for (int y = 0; y < kFrameHeightPx; ++y) {
      const std::uint8_t* row = bitmap.Pixels() + static_cast<std::ptrdiff_t>(y) * bitmap.Stride();
      for (int x = 0; x < kFrameWidthPx; ++x) {
        // Blue, green, red, unused; Cairo drew only black and white.
        if (row[4 * x + 1] == frame.At(x, y)) continue;
        ++differences;
        const EdgeDistance distance = DistanceFromEdges(points, x, y);
        EXPECT_TRUE(distance.rim <= kNearEdgePx || distance.radius <= kNearEdgePx)
            << "tick " << tick << " at (" << x << ", " << y << "): " << distance.rim
            << " from the rim, " << distance.radius << " from a radius";
      }
    }
    EXPECT_LE(differences, kMostDifferencesPerFrame) << "tick " << tick;
  }
}

}  // namespace
}  // namespace zv
