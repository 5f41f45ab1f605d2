#include "testcard/CardScene.h"

#include <array>
#include <charconv>
#include <string_view>

#include "core/Constants.h"
#include "testcard/DiscRaster.h"
#include "testcard/FormatRate.h"
#include "testcard/OpaqueText.h"
#include "testcard/Quadrants.h"

namespace zv {

namespace {

constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

// Where the texts sit: the frame number from the left at the bottom, the clock right-aligned
// at the top, and the data rate right-aligned at the bottom against the frame's edge.
constexpr int kFrameNumberX = 10;
constexpr int kBottomTextY = 350;
constexpr int kClockRight = 630;
constexpr int kClockY = 10;

constexpr PixelBox kFrameBox{0, 0, kFrameWidthPx, kFrameHeightPx};

// Decimal text of an integer in a caller's buffer, so a frame needs no allocation for it.
template <class Integer>
std::string_view ToDecimal(Integer value, std::array<char, 16>& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// The part of `window` inside the frame, on the same pixels.
GreyWindow InFrame(const GreyWindow& window) {
  GreyWindow clipped = window;
  clipped.box = window.box.Intersection(kFrameBox);
  if (!clipped.box.Empty()) clipped.data = window.At(clipped.box.left, clipped.box.top);
  return clipped;
}

}  // namespace

CardScene MakeCardScene(std::uint32_t tickMs, std::int32_t frameNumber,
                        std::int32_t rateBytesPerSec) {
  CardScene scene;
  scene.disc = DiscPointsAt(tickMs);
  std::array<char, 16> digits{};
  scene.frameNumber = PlaceText(ToDecimal(frameNumber, digits), kFrameNumberX, kBottomTextY,
                                kBlackGrey, kWhiteGrey);
  const std::string_view clock = ToDecimal(tickMs, digits);
  scene.clock = PlaceText(clock, kClockRight - TextWidthPx(clock), kClockY, kBlackGrey, kWhiteGrey);
  std::array<char, kRateTextCapacity> rateText{};
  const std::string_view rate = FormatRate(rateBytesPerSec, rateText);
  scene.rate =
      PlaceText(rate, kFrameWidthPx - TextWidthPx(rate), kBottomTextY, kWhiteGrey, kBlackGrey);
  return scene;
}

void RenderBackground(const GreyWindow& window) {
  const GreyWindow frame = InFrame(window);
  if (!frame.box.Empty()) FillQuadrants(frame);
}

void RenderBackgroundAndDisc(const DiscPoints& disc, const GreyWindow& window) {
  const GreyWindow frame = InFrame(window);
  if (frame.box.Empty()) return;
  FillQuadrants(frame);
  if (!DiscCanTouch(frame.box)) return;
  const PixelBox box = frame.box.Intersection(DiscReach());
  const DiscRaster raster(disc);
  for (int y = box.top; y < box.bottom; ++y) {
    raster.RenderRow(y, box.left, box.right, frame.At(box.left, y));
  }
}

void RenderCardScene(const CardScene& scene, const GreyWindow& window) {
  const GreyWindow frame = InFrame(window);
  if (frame.box.Empty()) return;
  RenderBackgroundAndDisc(scene.disc, frame);
  RenderText(scene.frameNumber, frame);
  RenderText(scene.clock, frame);
  RenderText(scene.rate, frame);
}

}  // namespace zv
