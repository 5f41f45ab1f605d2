/*
 * Paints the card in layers through the bitmap's canvas, each covering what lies beneath: a white
 * frame with two diagonally opposite black quadrants, the disc's four wedges, then three texts.
 * Pen, brush and text colours stay set on the canvas until changed, so each group sets its own
 * first.
 */
#include "testing/CairoCard.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "testcard/Color.h"
#include "testcard/FormatRate.h"
#include "testing/Pie.h"

namespace zv::test {

namespace {

template <class Integer>
std::string ToDecimal(Integer value) {
  // The longest 32-bit value, -2147483648, takes 11 characters, so the conversion cannot run out
  // of room.
  std::array<char, 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), result.ptr};
}

}  // namespace

void DrawDiscWithCairo(TBitmap& bitmap, const DiscPoints& disc) {
  TCanvas& canvas = bitmap.Canvas();
  canvas.SelectPen(kWhite);
  canvas.SelectBrush(kWhite);
  canvas.Rectangle(0, 0, kFrameWidthPx, kFrameHeightPx);
  canvas.SelectPen(kBlack);
  canvas.SelectBrush(kBlack);
  canvas.Rectangle(0, 0, kFrameWidthPx / 2, kFrameHeightPx / 2);
  canvas.Rectangle(kFrameWidthPx / 2, kFrameHeightPx / 2, kFrameWidthPx, 480);

  const auto& p = disc.xy;
  constexpr int kLeft = kDiscCentreXPx - kDiscRadiusPx;
  constexpr int kTop = kDiscCentreYPx - kDiscRadiusPx;
  constexpr int kRight = kDiscCentreXPx + kDiscRadiusPx;
  constexpr int kBottom = kDiscCentreYPx + kDiscRadiusPx;
  canvas.SelectPen(kWhite);
  canvas.SelectBrush(kBlack);
  DrawPie(canvas, kLeft, kTop, kRight, kBottom, p[0], p[1], p[2], p[3]);
  DrawPie(canvas, kLeft, kTop, kRight, kBottom, p[4], p[5], p[6], p[7]);
  canvas.SelectPen(kBlack);
  canvas.SelectBrush(kWhite);
  // The white wedges fill the gaps between the black ones: point 1 to point 2, then point 3 back
  // to point 0, which closes the circle.
  DrawPie(canvas, kLeft, kTop, kRight, kBottom, p[2], p[3], p[4], p[5]);
  DrawPie(canvas, kLeft, kTop, kRight, kBottom, p[6], p[7], p[0], p[1]);
}

void DrawCardWithCairo(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                       std::int32_t rateBytesPerSec) {
  DrawDiscWithCairo(bitmap, DiscPointsAt(CardGeometry::Default().Places(), tickMs));
  TCanvas& canvas = bitmap.Canvas();
  canvas.SetTextColor(kBlack);
  canvas.SetTextBackground(kWhite);
  canvas.TextOut(10, 350, ToDecimal(frameNumber));
  const std::string clock = ToDecimal(tickMs);
  // Measured first so that the text ends at x = 630 however many digits it has: a width of 70
  // starts it at 560.
  canvas.TextOut(630 - canvas.TextWidth(clock), 10, clock);
  const std::string rate = FormatRate(rateBytesPerSec);
  canvas.SetTextColor(kWhite);
  canvas.SetTextBackground(kBlack);
  canvas.TextOut(kFrameWidthPx - canvas.TextWidth(rate), 350, rate);
}

}  // namespace zv::test
