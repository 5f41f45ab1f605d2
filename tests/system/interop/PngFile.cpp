/*
 * Loads a PNG through Cairo and repacks its 32-bit pixels as three bytes each of red, green and
 * blue; a failed check returns early with the reason in `error`, and `ok` is set only after the
 * copy.
 */
#include "tests/system/interop/PngFile.h"

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace zv::test {

DecodedImage ReadPng(const std::filesystem::path& path) {
  DecodedImage image;
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
  // Cairo reports a failed load through the status of the surface it returns, not through a null
  // pointer, so this check precedes other use of it.
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    image.error = cairo_status_to_string(status);
    return image;
  }
  const cairo_format_t format = cairo_image_surface_get_format(surface.get());
  // Both formats hold the colour in the low 24 bits of a 32-bit word, which the loop below relies
  // on.
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
    image.error = "unexpected pixel format " + std::to_string(static_cast<int>(format));
    return image;
  }
  cairo_surface_flush(surface.get());
  image.width = cairo_image_surface_get_width(surface.get());
  image.height = cairo_image_surface_get_height(surface.get());
  // In bytes, and possibly more than four per pixel, so rows are located by it and not by the
  // width.
  const int stride = cairo_image_surface_get_stride(surface.get());
  const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  for (int y = 0; y < image.height; ++y) {
    // Cairo keeps each pixel as a native-endian 32-bit word 0xAARRGGBB, with the colour
    // premultiplied by alpha; a screenshot is opaque, so the colour is as shown.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
      // The casts keep the low byte: 0xFF123456 gives 0x12, 0x34 and 0x56.
      out[0] = static_cast<std::uint8_t>(row[x] >> 16);
      out[1] = static_cast<std::uint8_t>(row[x] >> 8);
      out[2] = static_cast<std::uint8_t>(row[x]);
    }
  }
  image.ok = true;
  return image;
}

}  // namespace zv::test
