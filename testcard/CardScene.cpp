#include "testcard/CardScene.h"

#include <array>
#include <charconv>
#include <string_view>

#include "testcard/CardGeometry.h"
#include "testcard/DiscRaster.h"
#include "testcard/FormatRate.h"
#include "testcard/OpaqueText.h"
#include "testcard/Quadrants.h"

namespace zv {

namespace {

constexpr std::uint8_t kBlackGrey = 0;
constexpr std::uint8_t kWhiteGrey = 255;

// Decimal text of an integer in a caller's buffer, so a frame needs no allocation for it.
template <class Integer>
std::string_view ToDecimal(Integer value, std::array<char, 16>& buffer) {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

// The part of `window` inside the frame, on the same pixels.
GreyWindow InFrame(const CardGeometry& geometry, const GreyWindow& window) {
  GreyWindow clipped = window;
  clipped.box = window.box.Intersection(geometry.FrameBox());
  if (!clipped.box.Empty()) clipped.data = window.At(clipped.box.left, clipped.box.top);
  return clipped;
}

}  // namespace

CardScene MakeCardScene(const CardGeometry& geometry, std::uint32_t tickMs,
                        std::int32_t frameNumber, std::int32_t rateBytesPerSec,
                        const PlacedText& label) {
  // Where the texts sit: the frame number from the left at the bottom, the clock right-aligned
  // at the top, and the data rate right-aligned at the bottom against the frame's edge.
  const CardPlaces& places = geometry.Places();
  const GlyphAtlas& atlas = geometry.Atlas();
  CardScene scene;
  scene.geometry = &geometry;
  scene.disc = DiscPointsAt(places, tickMs);
  std::array<char, 16> digits{};
  scene.frameNumber = PlaceText(atlas, ToDecimal(frameNumber, digits), places.frameNumberX,
                                places.bottomTextY, kBlackGrey, kWhiteGrey);
  const std::string_view clock = ToDecimal(tickMs, digits);
  scene.clock = PlaceText(atlas, clock, places.clockRight - TextWidthPx(atlas, clock),
                          places.clockY, kBlackGrey, kWhiteGrey);
  std::array<char, kRateTextCapacity> rateText{};
  const std::string_view rate = FormatRate(rateBytesPerSec, rateText);
  scene.rate = PlaceText(atlas, rate, places.size.widthPx - TextWidthPx(atlas, rate),
                         places.bottomTextY, kWhiteGrey, kBlackGrey);
  scene.label = label;
  return scene;
}

void RenderBackground(const CardGeometry& geometry, const GreyWindow& window) {
  const GreyWindow frame = InFrame(geometry, window);
  if (!frame.box.Empty()) FillQuadrants(geometry.Places(), frame);
}

void RenderBackgroundAndDisc(const CardGeometry& geometry, const DiscPoints& disc,
                             const GreyWindow& window) {
  const GreyWindow frame = InFrame(geometry, window);
  if (frame.box.Empty()) return;
  FillQuadrants(geometry.Places(), frame);
  const PixelBox box = frame.box.Intersection(geometry.Disc().Reach());
  if (box.Empty()) return;
  const DiscRaster raster(geometry.Disc(), disc);
  for (int y = box.top; y < box.bottom; ++y) {
    raster.RenderRow(y, box.left, box.right, frame.At(box.left, y));
  }
}

void RenderCardScene(const CardScene& scene, const GreyWindow& window) {
  const GreyWindow frame = InFrame(*scene.geometry, window);
  if (frame.box.Empty()) return;
  RenderBackgroundAndDisc(*scene.geometry, scene.disc, frame);
  RenderText(scene.frameNumber, frame);
  RenderText(scene.clock, frame);
  RenderText(scene.rate, frame);
  if (scene.label.length > 0) RenderText(scene.label, frame);
}

}  // namespace zv
