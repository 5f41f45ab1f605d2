// Where the disc's quarters start on its rim, and which pixels the disc can reach.
#include <cmath>

#include "testcard/CardPlaces.h"
#include "testcard/CardScene.h"

namespace zv {

namespace {

// Rounds to the nearest integer, halves to even (the default rounding mode).
int RoundToInt(long double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

DiscPoints DiscPointsAt(const CardPlaces& places, std::uint32_t tickMs) {
  // The disc turns one radian per second. The quarters' edges are the rays at the clock's angle
  // and the three right angles after it; sine and cosine are taken in long double and the rim
  // points rounded to whole pixels, exactly as the card has always placed them.
  const double theta = static_cast<double>(tickMs) / 1000.0;
  const long double radius = places.discRadiusPx;
  const long double centreX = places.discCentreX;
  const long double centreY = places.discCentreY;
  const long double s = radius * std::sin(static_cast<long double>(theta));
  const long double c = radius * std::cos(static_cast<long double>(theta));
  return DiscPoints{{RoundToInt(c + centreX), RoundToInt(centreY - s),  //
                     RoundToInt(centreX - s), RoundToInt(centreY - c),  //
                     RoundToInt(centreX - c), RoundToInt(s + centreY),  //
                     RoundToInt(s + centreX), RoundToInt(c + centreY)}};
}

PixelBox DiscReach(const CardPlaces& places) {
  // Every pixel the disc paints has its centre less than half a pixel outside the rim, so it
  // lies within the circle's own box.
  const int r = places.discRadiusPx;
  return {places.discCentreX - r, places.discCentreY - r, places.discCentreX + r,
          places.discCentreY + r};
}

bool DiscCanTouch(const CardPlaces& places, const PixelBox& box) {
  return box.Intersects(DiscReach(places));
}

}  // namespace zv
