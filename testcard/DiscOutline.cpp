#include "testcard/DiscOutline.h"

#include <cmath>

namespace zv {

namespace {

// The largest odd q with q * q < bound, or -1 if there is none: the doubled pixel centres of a
// row that lie strictly inside a circle are those with |X| <= q.
int LargestOddBelowRoot(int bound) {
  if (bound <= 1) return -1;
  const int root = DiscOutline::FloorSqrt(bound - 1);
  return root % 2 == 1 ? root : root - 1;
}

}  // namespace

int DiscOutline::FloorSqrt(int value) {
  auto root = static_cast<int>(std::sqrt(static_cast<double>(value)));
  while (root * root > value) --root;
  while ((root + 1) * (root + 1) <= value) ++root;
  return root;
}

DiscOutline::DiscOutline(const CardPlaces& places)
    : centreX_(places.discCentreX),
      centreY_(places.discCentreY),
      radius_(places.discRadiusPx),
      rimInnerSquared_((2 * radius_ - 1) * (2 * radius_ - 1)),
      rimSquared_((2 * radius_) * (2 * radius_)),
      rimOuterSquared_((2 * radius_ + 1) * (2 * radius_ + 1)),
      reach_{centreX_ - radius_, centreY_ - radius_, centreX_ + radius_, centreY_ + radius_},
      rows_(static_cast<std::size_t>(2 * radius_)) {
  // The frame columns whose doubled X lies in -q..q.
  const auto firstColumn = [&](int q) { return (2 * centreX_ - 1 - q) / 2; };
  const auto lastColumn = [&](int q) { return (2 * centreX_ - 1 + q) / 2; };
  for (int y = reach_.top; y < reach_.bottom; ++y) {
    RimColumns& row = rows_[static_cast<std::size_t>(y - reach_.top)];
    const int doubledY = DoubledY(y);
    const int outer = LargestOddBelowRoot(rimOuterSquared_ - doubledY * doubledY);
    const int inner = LargestOddBelowRoot(rimInnerSquared_ - doubledY * doubledY);
    row.outerFirst = firstColumn(outer);
    row.outerLast = lastColumn(outer);
    if (inner >= 0) {
      row.innerFirst = firstColumn(inner);
      row.innerLast = lastColumn(inner);
    }
  }
}

}  // namespace zv
