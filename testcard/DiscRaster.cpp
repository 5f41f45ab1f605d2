#include "testcard/DiscRaster.h"

#include <cmath>
#include <cstring>

#include "common/Constants.h"

namespace zv {

namespace {

constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

// In doubled coordinates the rim is at 2R, and the outline of the arc is the ring of centres
// within half a pixel of it: between 2R - 1 and 2R + 1. A pixel centre's squared distance is
// the sum of two odd squares, 2 more than a multiple of 8, so it never equals one of these
// squares and no centre lies on a boundary.
constexpr int kRimInnerSquared = (2 * kDiscRadiusPx - 1) * (2 * kDiscRadiusPx - 1);
constexpr int kRimSquared = (2 * kDiscRadiusPx) * (2 * kDiscRadiusPx);
constexpr int kRimOuterSquared = (2 * kDiscRadiusPx + 1) * (2 * kDiscRadiusPx + 1);

// Further than any column of the frame, and far from int's limits.
constexpr int kFarColumn = 1 << 20;

// Doubled coordinates of pixel centres relative to the disc's centre.
int DoubledX(int x) { return 2 * x + 1 - 2 * kDiscCentreXPx; }
int DoubledY(int y) { return 2 * y + 1 - 2 * kDiscCentreYPx; }

// The largest integer whose square is at most `value` (value >= 0).
int FloorSqrt(int value) {
  auto root = static_cast<int>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

// The largest odd q with q * q < bound, or -1 if there is none: the doubled pixel centres of a
// row that lie strictly inside a circle are those with |X| <= q.
int LargestOddBelowRoot(int bound) {
  if (bound <= 1) return -1;
  const int root = FloorSqrt(bound - 1);
  return root % 2 == 1 ? root : root - 1;
}

// The frame columns whose doubled X lies in -q..q.
int FirstColumn(int q) { return (2 * kDiscCentreXPx - 1 - q) / 2; }
int LastColumn(int q) { return (2 * kDiscCentreXPx - 1 + q) / 2; }

// The cross product of ray (dx, dy) with the doubled centre (X, Y): negative when the centre
// lies counter-clockwise from the ray on the screen (y points down), positive when clockwise.
int Cross(int dx, int dy, int doubledX, int doubledY) { return dx * doubledY - dy * doubledX; }

}  // namespace

DiscRaster::Ray DiscRaster::MakeRay(int dx, int dy) {
  Ray ray;
  ray.dx = dx;
  ray.dy = dy;
  // A centre lies within half a pixel of the line when |cross| / |ray| < 1 in doubled units,
  // that is cross^2 < dx^2 + dy^2. When |ray| is a whole number, centres can lie exactly on the
  // band's edges; as when a polygon is filled, the centre on the band's left edge (its top edge,
  // for a level band) counts and the one on the opposite edge does not. Moving right along a
  // row, cross grows when dy < 0; moving down a column, it grows when dx > 0.
  const int lengthSquared = dx * dx + dy * dy;
  const int root = FloorSqrt(lengthSquared);
  const bool onEdges = root * root == lengthSquared;
  const bool lowEdgeCounts = dy < 0 || (dy == 0 && dx > 0);
  ray.bandLow = onEdges && !lowEdgeCounts ? -root + 1 : -root;
  ray.bandHigh = onEdges && lowEdgeCounts ? root - 1 : root;
  ray.inverseStep = dy != 0 ? 1.0 / (2.0 * dy) : 0.0;
  return ray;
}

DiscRaster::DiscRaster(const DiscPoints& points) {
  for (int k = 0; k < 4; ++k) {
    rays_[k] = MakeRay(points.xy[2 * k] - kDiscCentreXPx, points.xy[2 * k + 1] - kDiscCentreYPx);
  }
  // The card paints the black wedges from p0 to p1 and from p2 to p3 outlined in white, then
  // the white ones from p1 to p2 and from p3 to p0 outlined in black over them.
  const Wedge painted[4] = {{0, 1, true, kBlackGrey, kWhiteGrey},
                            {2, 3, true, kBlackGrey, kWhiteGrey},
                            {1, 2, true, kWhiteGrey, kBlackGrey},
                            {3, 0, true, kWhiteGrey, kBlackGrey}};
  for (int i = 0; i < 4; ++i) {
    Wedge wedge = painted[3 - i];
    const Ray& from = rays_[wedge.from];
    const Ray& to = rays_[wedge.to];
    // `to` lies counter-clockwise from `from`, less than half a turn on, when their cross is
    // negative; otherwise the wedge spans half a turn or more (all of it, if both rays agree).
    wedge.narrow = Cross(from.dx, from.dy, to.dx, to.dy) < 0;
    topFirst_[i] = wedge;
  }
}

std::uint8_t DiscRaster::ShadeAt(int x, int y, std::uint8_t ground) const {
  const int doubledX = DoubledX(x);
  const int doubledY = DoubledY(y);
  const int distanceSquared = doubledX * doubledX + doubledY * doubledY;
  if (distanceSquared > kRimOuterSquared) return ground;
  const bool onRim = distanceSquared > kRimInnerSquared;
  const bool inDisc = distanceSquared < kRimSquared;

  // Per ray: whether the centre is counter-clockwise from it or on it (the wedge starting at
  // the ray owns the ray itself), and whether it is on the ray's radius outline, which runs
  // from the centre outwards.
  bool fromSide[4];
  bool onRadius[4];
  for (int k = 0; k < 4; ++k) {
    const Ray& ray = rays_[k];
    const int cross = Cross(ray.dx, ray.dy, doubledX, doubledY);
    fromSide[k] = cross <= 0;
    onRadius[k] =
        cross >= ray.bandLow && cross <= ray.bandHigh && ray.dx * doubledX + ray.dy * doubledY >= 0;
  }
  for (const Wedge& wedge : topFirst_) {
    const bool pastFrom = fromSide[wedge.from];
    const bool beforeTo = !fromSide[wedge.to];
    const bool inWedge = wedge.narrow ? pastFrom && beforeTo : pastFrom || beforeTo;
    if ((onRim && inWedge) || onRadius[wedge.from] || onRadius[wedge.to]) return wedge.outline;
    if (inDisc && inWedge) return wedge.fill;
  }
  return ground;
}

DiscRaster::Run DiscRaster::NearLine(const Ray& ray, int doubledY) const {
  if (ray.dy == 0) {
    // A level ray: the cross product is the same all along the row.
    const int cross = ray.dx * doubledY;
    if (cross >= ray.bandLow && cross <= ray.bandHigh) return {-kFarColumn, kFarColumn};
    return {};
  }
  // Along the row, cross = base - 2 dy x. The columns where it reaches the band's two edges
  // bound the band, and the row crosses the line between them; one column more on each side
  // keeps the rounding of the division on the safe side.
  const double base = static_cast<double>(ray.dx) * doubledY -
                      static_cast<double>(ray.dy) * (1 - 2 * kDiscCentreXPx);
  const double atLow = std::floor((base - ray.bandLow) * ray.inverseStep);
  const double atHigh = std::floor((base - ray.bandHigh) * ray.inverseStep);
  const double first = (atLow < atHigh ? atLow : atHigh) - 1.0;
  const double last = (atLow < atHigh ? atHigh : atLow) + 1.0;
  // Columns far outside the frame are cut to a range that converts to int.
  const auto clamp = [](double column) {
    return static_cast<int>(column < -kFarColumn ? -kFarColumn
                                                 : (column > kFarColumn ? kFarColumn : column));
  };
  return {clamp(first), clamp(last)};
}

void DiscRaster::RenderRow(int y, int left, int right, std::uint8_t* row) const {
  const int doubledY = DoubledY(y);
  const int outerQ = LargestOddBelowRoot(kRimOuterSquared - doubledY * doubledY);
  if (outerQ < 0) return;
  const int from = FirstColumn(outerQ) > left ? FirstColumn(outerQ) : left;
  const int to = LastColumn(outerQ) < right - 1 ? LastColumn(outerQ) : right - 1;
  if (from > to) return;

  // The pixels to work out one by one: the rim's outline where the row crosses it, and the
  // lines of the four rays. Between them, inside the rim, nothing changes along the row: no
  // outline is near and every ray's cross product keeps its sign, so one grey fills each gap.
  std::array<Run, 6> careful{};
  int count = 0;
  const int innerQ = LargestOddBelowRoot(kRimInnerSquared - doubledY * doubledY);
  if (innerQ < 0) {
    careful[count++] = {FirstColumn(outerQ), LastColumn(outerQ)};
  } else {
    const int innerFirst = FirstColumn(innerQ);
    const int innerLast = LastColumn(innerQ);
    careful[count++] = {FirstColumn(outerQ), innerFirst - 1};
    careful[count++] = {innerLast + 1, LastColumn(outerQ)};
    for (const Ray& ray : rays_) {
      Run run = NearLine(ray, doubledY);
      run.first = run.first > innerFirst ? run.first : innerFirst;
      run.last = run.last < innerLast ? run.last : innerLast;
      if (run.first <= run.last) careful[count++] = run;
    }
  }
  // Few runs: an insertion sort by their first column.
  for (int i = 1; i < count; ++i) {
    const Run run = careful[i];
    int j = i;
    for (; j > 0 && careful[j - 1].first > run.first; --j) careful[j] = careful[j - 1];
    careful[j] = run;
  }

  const auto fill = [&](int first, int last) {
    const std::uint8_t grey = ShadeAt(first, y, row[first - left]);
    std::memset(row + (first - left), grey, static_cast<std::size_t>(last - first + 1));
  };
  int cursor = from;
  for (int i = 0; i < count && cursor <= to; ++i) {
    const int first = careful[i].first > cursor ? careful[i].first : cursor;
    const int last = careful[i].last < to ? careful[i].last : to;
    if (first > last) continue;
    if (cursor < first) fill(cursor, first - 1);
    for (int x = first; x <= last; ++x) row[x - left] = ShadeAt(x, y, row[x - left]);
    cursor = last + 1;
  }
  if (cursor <= to) fill(cursor, to);
}

}  // namespace zv
