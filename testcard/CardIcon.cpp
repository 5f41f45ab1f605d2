#include "testcard/CardIcon.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Constants.h"
#include "core/Error.h"
#include "testcard/DrawTestCard.h"

namespace zv {
namespace {

// The frame the icon is cut from: the disc turned by 45 degrees, so that its quarters stand
// across the black and white quarters of the ground. The texts lie outside the square; the
// rate, right-aligned at the bottom, is the shortest one ("1 Gb/s") so that it stays clear of it.
constexpr std::uint32_t kIconTickMs = 785;
constexpr std::int32_t kIconFrameNumber = 0;
constexpr std::int32_t kIconRateBytesPerSec = 1 << 30;

// The square: the disc (centre 320, 200, radius 150) with a margin of ten pixels of ground.
constexpr int kCropSizePx = 320;
constexpr int kCropLeftPx = kFrameWidthPx / 2 - kCropSizePx / 2;
constexpr int kCropTopPx = kFrameHeightPx / 2 - kCropSizePx / 2;

void Check(cairo_status_t status, std::string_view step) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(std::string(step) + ": " + cairo_status_to_string(status));
  }
}

}  // namespace

CardIcon::CardIcon() : frame_(kFrameWidthPx, kFrameHeightPx) {
  // The same font as the stream's frames, which the card requires even where its texts are cut
  // away.
  frame_.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(frame_, kIconTickMs, kIconFrameNumber, kIconRateBytesPerSec);
}

CairoSurface CardIcon::Draw(int sizePx) const {
  // A surface that reads the frame's pixels in place. Cairo only reads from a source surface, so
  // dropping const here writes nothing.
  auto* pixels = const_cast<unsigned char*>(frame_.Pixels());
  const CairoSurface frame(cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_RGB24, frame_.Width(), frame_.Height(), frame_.Stride()));
  Check(cairo_surface_status(frame.Get()), "frame surface");

  CairoSurface icon(cairo_image_surface_create(CAIRO_FORMAT_RGB24, sizePx, sizePx));
  Check(cairo_surface_status(icon.Get()), "icon surface");
  const CairoContext context(cairo_create(icon.Get()));
  const double scale = static_cast<double>(sizePx) / kCropSizePx;
  cairo_scale(context.Get(), scale, scale);
  cairo_set_source_surface(context.Get(), frame.Get(), -kCropLeftPx, -kCropTopPx);
  // A good filter averages the many frame pixels behind each icon pixel, so the disc's edge
  // stays smooth at small sizes instead of breaking into steps.
  cairo_pattern_set_filter(cairo_get_source(context.Get()), CAIRO_FILTER_GOOD);
  cairo_paint(context.Get());
  Check(cairo_status(context.Get()), "scaling");
  cairo_surface_flush(icon.Get());
  return icon;
}

}  // namespace zv
