#include "testcard/DrawTestCard.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "common/Constants.h"
#include "testcard/FormatRate.h"

namespace zv {

namespace {

// Puts the pen and brush back as the caller had them, even if drawing throws.
class PenAndBrushGuard {
 public:
  explicit PenAndBrushGuard(TCanvas& canvas)
      : canvas_(canvas), pen_(canvas.Pen()), brush_(canvas.Brush()) {}
  ~PenAndBrushGuard() {
    canvas_.SelectPen(pen_);
    canvas_.SelectBrush(brush_);
  }
  PenAndBrushGuard(const PenAndBrushGuard&) = delete;
  PenAndBrushGuard& operator=(const PenAndBrushGuard&) = delete;

 private:
  TCanvas& canvas_;
  Color pen_;
  Color brush_;
};

// Decimal text of an integer in a caller's buffer, so a frame needs no allocation for it.
template <class Integer>
std::string_view ToDecimal(Integer value, std::array<char, 16>& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// Rounds to the nearest integer, halves to even (the default rounding mode).
int RoundToInt(long double value) { return static_cast<int>(std::nearbyint(value)); }

// The disc: centre (320, 200), radius 150, the corner between pixels.
constexpr int kDiscLeft = 170;
constexpr int kDiscTop = 50;
constexpr int kDiscRight = 470;
constexpr int kDiscBottom = 350;
constexpr long double kDiscCentreX = 320.0L;
constexpr long double kDiscCentreY = 200.0L;
constexpr long double kDiscRadius = 150.0L;

// Where the texts sit: the frame number from the left at the bottom, the clock right-aligned
// at the top, and the data rate right-aligned at the bottom against the frame's edge.
constexpr int kFrameNumberX = 10;
constexpr int kBottomTextY = 350;
constexpr int kClockRight = 630;
constexpr int kClockY = 10;

// The lower black rectangle is laid out for a 480-line frame; the bitmap clips it.
constexpr int kLowerRectangleBottom = 480;

}  // namespace

void DrawTestCard(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec) {
  TCanvas& canvas = bitmap.Canvas();
  const PenAndBrushGuard guard(canvas);

  // White ground with the top-left and bottom-right quarters black; the lower rectangle runs
  // past the frame's bottom and is clipped there.
  canvas.SelectPen(kWhite);
  canvas.SelectBrush(kWhite);
  canvas.Rectangle(0, 0, kFrameWidthPx, kFrameHeightPx);
  canvas.SelectPen(kBlack);
  canvas.SelectBrush(kBlack);
  canvas.Rectangle(0, 0, kFrameWidthPx / 2, kFrameHeightPx / 2);
  canvas.Rectangle(kFrameWidthPx / 2, kFrameHeightPx / 2, kFrameWidthPx, kLowerRectangleBottom);

  // The disc turns one radian per second: four quarters, alternately black and white, whose
  // edges are the rays at the angle of the clock and the three right angles after it.
  const double theta = static_cast<double>(tickMs) / 1000.0;
  const long double s = kDiscRadius * std::sin(static_cast<long double>(theta));
  const long double c = kDiscRadius * std::cos(static_cast<long double>(theta));
  const int x0 = RoundToInt(c + kDiscCentreX);
  const int y0 = RoundToInt(kDiscCentreY - s);
  const int x1 = RoundToInt(kDiscCentreX - s);
  const int y1 = RoundToInt(kDiscCentreY - c);
  const int x2 = RoundToInt(kDiscCentreX - c);
  const int y2 = RoundToInt(s + kDiscCentreY);
  const int x3 = RoundToInt(s + kDiscCentreX);
  const int y3 = RoundToInt(c + kDiscCentreY);

  canvas.SelectPen(kWhite);
  canvas.SelectBrush(kBlack);
  canvas.Pie(kDiscLeft, kDiscTop, kDiscRight, kDiscBottom, x0, y0, x1, y1);
  canvas.Pie(kDiscLeft, kDiscTop, kDiscRight, kDiscBottom, x2, y2, x3, y3);
  canvas.SelectPen(kBlack);
  canvas.SelectBrush(kWhite);
  canvas.Pie(kDiscLeft, kDiscTop, kDiscRight, kDiscBottom, x1, y1, x2, y2);
  canvas.Pie(kDiscLeft, kDiscTop, kDiscRight, kDiscBottom, x3, y3, x0, y0);

  std::array<char, 16> buffer{};
  canvas.SetTextColor(kBlack);
  canvas.SetTextBackground(kWhite);
  canvas.TextOut(kFrameNumberX, kBottomTextY, ToDecimal(frameNumber, buffer));
  const std::string_view clock = ToDecimal(tickMs, buffer);
  canvas.TextOut(kClockRight - canvas.TextWidth(clock), kClockY, clock);

  const std::string rate = FormatRate(rateBytesPerSec);
  canvas.SetTextColor(kWhite);
  canvas.SetTextBackground(kBlack);
  canvas.TextOut(kFrameWidthPx - canvas.TextWidth(rate), kBottomTextY, rate);
}

}  // namespace zv
