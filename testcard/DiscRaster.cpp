#include "testcard/DiscRaster.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

// Further than any column of the frame, and far from int's limits.
constexpr int kFarColumn = 1 << 20;

// The largest integer not above `value`, which lies well within int's range; cheaper than
// std::floor, which is a library call on plain x86-64.
int FloorToInt(double value) {
  const auto truncated = static_cast<int>(value);
  return truncated - (value < truncated ? 1 : 0);
}

// The card paints the black wedges from p0 to p1 and from p2 to p3 outlined in white, then the
// white ones from p1 to p2 and from p3 to p0 outlined in black over them.
struct Wedge {
  int from;
  int to;
  std::uint8_t fill;
  std::uint8_t outline;
};
constexpr std::array<Wedge, 4> kWedges{{{0, 1, kBlackGrey, kWhiteGrey},
                                        {2, 3, kBlackGrey, kWhiteGrey},
                                        {1, 2, kWhiteGrey, kBlackGrey},
                                        {3, 0, kWhiteGrey, kBlackGrey}}};

// The eight shapes in the order they are painted, each wedge's fill then its outline: shape 2 w
// is wedge w's fill and 2 w + 1 its outline. A pixel takes the grey of the last shape holding it.
constexpr std::array<std::uint8_t, 8> MakeShapeGrey() {
  std::array<std::uint8_t, 8> grey{};
  for (int w = 0; w < 4; ++w) {
    grey[2 * w] = kWedges[w].fill;
    grey[2 * w + 1] = kWedges[w].outline;
  }
  return grey;
}
constexpr std::array<std::uint8_t, 8> kShapeGrey = MakeShapeGrey();

// For each set of rays a pixel centre is on the `from` side of (bit k: counter-clockwise from
// ray k or on it), the wedges holding it, as bit 2 w for wedge w. A narrow wedge (less than half
// a turn) holds the centres past `from` and short of `to`; a wide one those past either. One
// table for each set of narrow wedges.
constexpr std::array<std::array<std::uint8_t, 16>, 16> MakeWedgesHolding() {
  std::array<std::array<std::uint8_t, 16>, 16> tables{};
  for (unsigned narrow = 0; narrow < 16; ++narrow) {
    for (unsigned sides = 0; sides < 16; ++sides) {
      for (int w = 0; w < 4; ++w) {
        const bool pastFrom = ((sides >> kWedges[w].from) & 1u) != 0;
        const bool beforeTo = ((sides >> kWedges[w].to) & 1u) == 0;
        const bool holds = ((narrow >> w) & 1u) != 0 ? pastFrom && beforeTo : pastFrom || beforeTo;
        if (holds) tables[narrow][sides] |= static_cast<std::uint8_t>(1u << (2 * w));
      }
    }
  }
  return tables;
}
constexpr std::array<std::array<std::uint8_t, 16>, 16> kWedgesHolding = MakeWedgesHolding();

// For each set of radius outlines a pixel centre is on (bit k: ray k's), the wedges whose
// outlines those are, as bit 2 w for wedge w.
constexpr std::array<std::uint8_t, 16> MakeWedgesOutlining() {
  std::array<std::uint8_t, 16> table{};
  for (unsigned radii = 0; radii < 16; ++radii) {
    for (int w = 0; w < 4; ++w) {
      const unsigned own = (1u << kWedges[w].from) | (1u << kWedges[w].to);
      if ((radii & own) != 0) table[radii] |= static_cast<std::uint8_t>(1u << (2 * w));
    }
  }
  return table;
}
constexpr std::array<std::uint8_t, 16> kWedgesOutlining = MakeWedgesOutlining();

// The cross product of ray (dx, dy) with the doubled centre (X, Y): negative when the centre
// lies counter-clockwise from the ray on the screen (y points down), positive when clockwise.
constexpr int Cross(int dx, int dy, int doubledX, int doubledY) {
  return dx * doubledY - dy * doubledX;
}

using HoldingTable = std::array<std::uint8_t, 16>;

// The grey of a pixel inside the outline's outer edge, from its tests: bit k of `fromSides`
// says its centre is counter-clockwise from ray k or on it, bit k of `onRadii` that it is on
// ray k's radius outline; `holding` is the disc's table of the wedges holding each fromSides.
std::uint8_t Decide(const HoldingTable& holding, unsigned fromSides, unsigned onRadii, bool onRim,
                    bool inDisc, std::uint8_t ground) {
  const unsigned wedges = holding[fromSides];
  const unsigned outlines = (onRim ? wedges : 0u) | kWedgesOutlining[onRadii];
  const unsigned shapes = (inDisc ? wedges : 0u) | (outlines << 1);
  return shapes == 0 ? ground : kShapeGrey[std::bit_width(shapes) - 1];
}

// A ray whose tests change along a run: its cross product with the pixel centre, stepped by
// `step` per pixel, and its band.
struct ActiveRay {
  int cross;
  int step;
  int bandLow;
  unsigned bandSpan;  // bandHigh - bandLow: cross is on the band when cross - bandLow <= it
  int dx;
  int dy;
  unsigned bit;
};

// ShadeAt for the pixels of a run, the first at doubled X `firstX`, with N rays active and the
// others' sides fixed. N is known while compiling, so the rays' loops unroll and their tests
// stay in registers. Returns the fromSides of the pixel after the run.
template <int N>
unsigned ShadeActive(const HoldingTable& holding, const DiscOutline& outline,
                     const std::array<ActiveRay, 4>& active, unsigned fixedSides, int firstX,
                     int doubledY, int count, std::uint8_t* pixels) {
  const int rimInnerSquared = outline.RimInnerSquared();
  const int rimSquared = outline.RimSquared();
  const int rimOuterSquared = outline.RimOuterSquared();
  std::array<ActiveRay, N> rays;
  for (int i = 0; i < N; ++i) rays[i] = active[i];
  int doubledX = firstX;
  int distanceSquared = doubledX * doubledX + doubledY * doubledY;
  for (int i = 0; i < count; ++i) {
    if (distanceSquared < rimOuterSquared) {
      unsigned fromSides = fixedSides;
      unsigned onRadii = 0;
      for (int k = 0; k < N; ++k) {
        const ActiveRay& ray = rays[k];
        if (ray.cross <= 0) fromSides |= ray.bit;
        // On the band, and on the ray's side of the centre.
        if (static_cast<unsigned>(ray.cross - ray.bandLow) <= ray.bandSpan &&
            ray.dx * doubledX + ray.dy * doubledY >= 0) {
          onRadii |= ray.bit;
        }
      }
      pixels[i] = Decide(holding, fromSides, onRadii, distanceSquared > rimInnerSquared,
                         distanceSquared < rimSquared, pixels[i]);
    }
    distanceSquared += 4 * doubledX + 4;
    doubledX += 2;
    for (int k = 0; k < N; ++k) rays[k].cross -= rays[k].step;
  }
  unsigned sidesAfter = fixedSides;
  for (int k = 0; k < N; ++k) {
    if (rays[k].cross <= 0) sidesAfter |= rays[k].bit;
  }
  return sidesAfter;
}

}  // namespace

DiscRaster::Ray DiscRaster::MakeRay(int dx, int dy, int centreX) {
  Ray ray;
  ray.dx = dx;
  ray.dy = dy;
  // A centre lies within half a pixel of the line when |cross| / |ray| < 1 in doubled units,
  // that is cross^2 < dx^2 + dy^2. When |ray| is a whole number, centres can lie exactly on the
  // band's edges; as when a polygon is filled, the centre on the band's left edge (its top edge,
  // for a level band) counts and the one on the opposite edge does not. Moving right along a
  // row, cross grows when dy < 0; moving down a column, it grows when dx > 0.
  const int lengthSquared = dx * dx + dy * dy;
  const int root = DiscOutline::FloorSqrt(lengthSquared);
  const bool onEdges = root * root == lengthSquared;
  const bool lowEdgeCounts = dy < 0 || (dy == 0 && dx > 0);
  ray.bandLow = onEdges && !lowEdgeCounts ? -root + 1 : -root;
  ray.bandHigh = onEdges && lowEdgeCounts ? root - 1 : root;
  if (dy != 0) {
    // Along row Y, cross = dx Y + dy (2 cx - 1) - 2 dy x: it meets the band's middle at
    // (dx Y + middleOffset) / (2 dy), and its edges half the band's width / |2 dy| either side.
    // The bit more than that covers the rounding of the doubles.
    ray.middleOffset = dy * (2.0 * centreX - 1.0) - (ray.bandLow + ray.bandHigh) / 2.0;
    ray.inverseStep = 1.0 / (2.0 * dy);
    ray.halfWidth = (ray.bandHigh - ray.bandLow) / 2.0 * std::abs(ray.inverseStep) + 1e-6;
  }
  return ray;
}

DiscRaster::DiscRaster(const DiscOutline& outline, const DiscPoints& points) : outline_(&outline) {
  const int centreX = outline.CentreX();
  const int centreY = outline.CentreY();
  for (int k = 0; k < 4; ++k) {
    rays_[k] = MakeRay(points.xy[2 * k] - centreX, points.xy[2 * k + 1] - centreY, centreX);
  }
  // Which wedges hold a pixel depends on which of them are narrow; the tables for each case are
  // worked out while compiling.
  unsigned narrow = 0;
  for (int w = 0; w < 4; ++w) {
    const Ray& from = rays_[kWedges[w].from];
    const Ray& to = rays_[kWedges[w].to];
    if (Cross(from.dx, from.dy, to.dx, to.dy) < 0) narrow |= 1u << w;
  }
  wedgesHolding_ = &kWedgesHolding[narrow];
}

std::uint8_t DiscRaster::ShadeAt(int x, int y, std::uint8_t ground) const {
  const DiscOutline& outline = *outline_;
  const int doubledX = outline.DoubledX(x);
  const int doubledY = outline.DoubledY(y);
  const int distanceSquared = doubledX * doubledX + doubledY * doubledY;
  if (distanceSquared > outline.RimOuterSquared()) return ground;

  // Per ray: whether the centre is counter-clockwise from it or on it (the wedge starting at
  // the ray owns the ray itself), and whether it is on the ray's radius outline, which runs
  // from the centre outwards.
  unsigned fromSides = 0;
  unsigned onRadii = 0;
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const Ray& ray = rays_[k];
    const int cross = Cross(ray.dx, ray.dy, doubledX, doubledY);
    fromSides |= (cross <= 0 ? 1u : 0u) << k;
    const bool onRadius =
        cross >= ray.bandLow && cross <= ray.bandHigh && ray.dx * doubledX + ray.dy * doubledY >= 0;
    onRadii |= (onRadius ? 1u : 0u) << k;
  }
  return Decide(*wedgesHolding_, fromSides, onRadii, distanceSquared > outline.RimInnerSquared(),
                distanceSquared < outline.RimSquared(), ground);
}

unsigned DiscRaster::ShadeRun(int first, int last, int y, const std::array<Run, 4>& nearLines,
                              int left, std::uint8_t* row) const {
  const DiscOutline& outline = *outline_;
  const int doubledY = outline.DoubledY(y);
  const int firstX = outline.DoubledX(first);
  // A ray whose careful columns the run misses is off its band all along the run, with one
  // sign: its tests are fixed. Only the other, active, rays are tested pixel by pixel. Near the
  // rim no ray is usually active, near a ray two (the ray opposite runs close to its line).
  std::array<ActiveRay, 4> active;
  int activeCount = 0;
  unsigned fixedSides = 0;
  for (int k = 0; k < 4; ++k) {
    const Ray& ray = rays_[k];
    const int cross = Cross(ray.dx, ray.dy, firstX, doubledY);
    if (nearLines[k].last < first || nearLines[k].first > last) {
      fixedSides |= (cross <= 0 ? 1u : 0u) << k;
    } else {
      active[activeCount++] = {
          cross,  2 * ray.dy, ray.bandLow, static_cast<unsigned>(ray.bandHigh - ray.bandLow),
          ray.dx, ray.dy,     1u << k};
    }
  }

  const int count = last - first + 1;
  std::uint8_t* pixels = row + (first - left);
  const HoldingTable& holding = *wedgesHolding_;
  switch (activeCount) {
    case 0:
      break;
    case 1:
      return ShadeActive<1>(holding, outline, active, fixedSides, firstX, doubledY, count, pixels);
    case 2:
      return ShadeActive<2>(holding, outline, active, fixedSides, firstX, doubledY, count, pixels);
    case 3:
      return ShadeActive<3>(holding, outline, active, fixedSides, firstX, doubledY, count, pixels);
    default:
      return ShadeActive<4>(holding, outline, active, fixedSides, firstX, doubledY, count, pixels);
  }

  // Away from every ray, as mostly on the rim: only the distance changes along the run, and
  // the grey inside the rim, and on the arc's outline inside and outside the circle, is known.
  const std::uint8_t inside = Decide(holding, fixedSides, 0, false, true, 0);
  const std::uint8_t rimInside = Decide(holding, fixedSides, 0, true, true, 0);
  const std::uint8_t rimOutside = Decide(holding, fixedSides, 0, true, false, 0);
  // Outside the circle a pixel keeps its ground unless a wedge's outline holds it.
  const bool outlined = holding[fixedSides] != 0;
  const int rimInnerSquared = outline.RimInnerSquared();
  const int rimSquared = outline.RimSquared();
  const int rimOuterSquared = outline.RimOuterSquared();
  int doubledX = firstX;
  int distanceSquared = doubledX * doubledX + doubledY * doubledY;
  for (int i = 0; i < count; ++i) {
    if (distanceSquared < rimInnerSquared) {
      pixels[i] = inside;
    } else if (distanceSquared < rimSquared) {
      pixels[i] = rimInside;
    } else if (distanceSquared < rimOuterSquared && outlined) {
      pixels[i] = rimOutside;
    }
    distanceSquared += 4 * doubledX + 4;
    doubledX += 2;
  }
  return fixedSides;
}

DiscRaster::Run DiscRaster::NearLine(const Ray& ray, int doubledY) {
  if (ray.dy == 0) {
    // A level ray: the cross product is the same all along the row.
    const int cross = ray.dx * doubledY;
    if (cross >= ray.bandLow && cross <= ray.bandHigh) return {-kFarColumn, kFarColumn};
    return {};
  }
  // The band's columns, and the column past it on the right, so that both pixels around the
  // line's crossing are in. With |dy| >= 1 the columns stay within int.
  const double middle = (ray.dx * doubledY + ray.middleOffset) * ray.inverseStep;
  return {FloorToInt(middle - ray.halfWidth), FloorToInt(middle + ray.halfWidth) + 1};
}

void DiscRaster::RenderRow(int y, int left, int right, std::uint8_t* row) const {
  const DiscOutline& outline = *outline_;
  if (y < outline.Reach().top || y >= outline.Reach().bottom) return;
  const DiscOutline::RimColumns& rim = outline.Row(y);
  const int from = rim.outerFirst > left ? rim.outerFirst : left;
  const int to = rim.outerLast < right - 1 ? rim.outerLast : right - 1;
  if (from > to) return;

  // The pixels to work out one by one: the rim's outline where the row crosses it, and the
  // lines of the four rays. Between them, inside the rim, nothing changes along the row: no
  // outline is near and every ray's cross product keeps its sign, so one grey fills each gap.
  const int doubledY = outline.DoubledY(y);
  std::array<Run, 4> nearLines;
  for (int k = 0; k < 4; ++k) nearLines[k] = NearLine(rays_[k], doubledY);
  // Only runs that meet the window's columns are kept, in the order of their first columns.
  std::array<Run, 6> careful;
  int count = 0;
  const auto keep = [&](Run run) {
    if (run.first > to || run.last < from || run.first > run.last) return;
    int i = count++;
    for (; i > 0 && careful[i - 1].first > run.first; --i) careful[i] = careful[i - 1];
    careful[i] = run;
  };
  if (rim.innerFirst > rim.innerLast) {
    keep({rim.outerFirst, rim.outerLast});
  } else {
    keep({rim.outerFirst, rim.innerFirst - 1});
    keep({rim.innerLast + 1, rim.outerLast});
    for (Run run : nearLines) {
      run.first = run.first > rim.innerFirst ? run.first : rim.innerFirst;
      run.last = run.last < rim.innerLast ? run.last : rim.innerLast;
      keep(run);
    }
  }

  // Between careful runs one grey fills each gap: a wedge's fill, the one that holds the pixel
  // after the run before. A gap where the window starts has no run before it and is worked out
  // from its first pixel.
  int cursor = from;
  bool sidesKnown = false;
  unsigned sidesAtCursor = 0;
  const auto fillGap = [&](int last) {
    const std::uint8_t grey =
        sidesKnown ? Decide(*wedgesHolding_, sidesAtCursor, 0, false, true, row[cursor - left])
                   : ShadeAt(cursor, y, row[cursor - left]);
    const int width = last - cursor + 1;
    std::memset(row + (cursor - left), grey, static_cast<std::size_t>(width));
  };
  for (int i = 0; i < count && cursor <= to;) {
    int first = careful[i].first > cursor ? careful[i].first : cursor;
    int last = careful[i].last;
    // Runs that overlap or touch are worked through as one.
    for (++i; i < count && careful[i].first <= last + 1; ++i) {
      last = careful[i].last > last ? careful[i].last : last;
    }
    last = last < to ? last : to;
    if (first > last) continue;
    if (cursor < first) fillGap(first - 1);
    sidesAtCursor = ShadeRun(first, last, y, nearLines, left, row);
    sidesKnown = true;
    cursor = last + 1;
  }
  if (cursor <= to) fillGap(to);
}

}  // namespace zv
