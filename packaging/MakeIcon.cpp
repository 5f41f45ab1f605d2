// Draws the program's icon at build time: one frame of the test card, cut to a square around the
// disc and scaled down to each size the desktop asks for.
//
//   zv_make_icon SIZE FILE [SIZE FILE]...
//
// writes a SIZE x SIZE PNG to each FILE, making its folders as needed.
#include <cairo.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/Constants.h"
#include "platform/CairoHandles.h"
#include "platform/Error.h"
#include "platform/TBitmap.h"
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

// Icons larger than this would only show the frame's pixels bigger.
constexpr int kMaxIconSizePx = 1024;

void Check(cairo_status_t status, std::string_view step) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(std::string(step) + ": " + cairo_status_to_string(status));
  }
}

// The frame's pixels as a Cairo surface that reads them in place; `bitmap` must outlive it.
CairoSurface FrameSurface(const TBitmap& bitmap) {
  // Cairo only reads from a source surface, so dropping const here writes nothing.
  auto* pixels = const_cast<unsigned char*>(bitmap.Pixels());
  CairoSurface surface(cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_RGB24, bitmap.Width(), bitmap.Height(), bitmap.Stride()));
  Check(cairo_surface_status(surface.Get()), "frame surface");
  return surface;
}

void WriteIcon(cairo_surface_t* frame, int sizePx, const std::filesystem::path& file) {
  CairoSurface icon(cairo_image_surface_create(CAIRO_FORMAT_RGB24, sizePx, sizePx));
  Check(cairo_surface_status(icon.Get()), "icon surface");
  {
    CairoContext context(cairo_create(icon.Get()));
    const double scale = static_cast<double>(sizePx) / kCropSizePx;
    cairo_scale(context.Get(), scale, scale);
    cairo_set_source_surface(context.Get(), frame, -kCropLeftPx, -kCropTopPx);
    // A good filter averages the many frame pixels behind each icon pixel, so the disc's edge
    // stays smooth at small sizes instead of breaking into steps.
    cairo_pattern_set_filter(cairo_get_source(context.Get()), CAIRO_FILTER_GOOD);
    cairo_paint(context.Get());
    Check(cairo_status(context.Get()), "scaling");
  }
  std::error_code error;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw Exception(file.parent_path().string() + ": " + error.message());
  Check(cairo_surface_write_to_png(icon.Get(), file.c_str()), file.string());
}

bool ParseSize(std::string_view text, int& sizePx) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), sizePx);
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && sizePx > 0 &&
         sizePx <= kMaxIconSizePx;
}

int Run(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE]...\n", argc > 0 ? argv[0] : "");
    return 2;
  }
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  // The same font as the stream's frames, which the card requires even where its texts are cut
  // away.
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, kIconTickMs, kIconFrameNumber, kIconRateBytesPerSec);
  const CairoSurface frame = FrameSurface(bitmap);

  for (int i = 1; i + 1 < argc; i += 2) {
    int sizePx = 0;
    if (!ParseSize(argv[i], sizePx)) {
      std::fprintf(stderr, "%s: not an icon size (1 to %d)\n", argv[i], kMaxIconSizePx);
      return 2;
    }
    WriteIcon(frame.Get(), sizePx, argv[i + 1]);
  }
  return 0;
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  try {
    return zv::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_make_icon: %s\n", error.what());
    return 1;
  }
}
