#include "packaging/IcoFile.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Error.h"

namespace zv {
namespace {

// The largest picture the format's directory can state (256 is written as 0 there).
constexpr int kMaxPictureSizePx = 256;
// From this size on a picture is kept as PNG.
constexpr int kPngPictureSizePx = 256;
constexpr std::size_t kDirectoryHeadBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
constexpr std::uint32_t kBitmapInfoHeaderBytes = 40;
constexpr std::uint16_t kBitsPerPixel = 32;
constexpr std::uint16_t kIconResourceType = 1;

// The format is little-endian throughout.
void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFFU));
  out.push_back(static_cast<char>(value >> 8U));
}

void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> static_cast<unsigned>(shift)) & 0xFFU));
  }
}

// A device-independent bitmap as icons hold it: the header states twice the height, for the
// colour rows and the transparency mask that follows them, both bottom row first. The icon is
// opaque, so every alpha is 255 and the mask is all zeros.
std::string BitmapPicture(cairo_surface_t* picture, int sizePx) {
  const unsigned char* pixels = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const auto size = static_cast<std::uint32_t>(sizePx);
  const std::uint32_t colourBytes = size * size * 4U;
  const std::uint32_t maskRowBytes = (size + 31U) / 32U * 4U;
  const std::uint32_t maskBytes = maskRowBytes * size;

  std::string out;
  out.reserve(kBitmapInfoHeaderBytes + colourBytes + maskBytes);
  Put32(out, kBitmapInfoHeaderBytes);
  Put32(out, size);
  Put32(out, 2U * size);
  Put16(out, 1);  // planes
  Put16(out, kBitsPerPixel);
  Put32(out, 0);  // no compression
  Put32(out, colourBytes + maskBytes);
  for (int field = 0; field < 4; ++field) Put32(out, 0);  // resolution and palette: none
  for (int y = sizePx - 1; y >= 0; --y) {
    const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < sizePx; ++x) {
      // Cairo's RGB24 is a native 32-bit word 0x??RRGGBB whose top byte is undefined.
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
      Put32(out, (pixel & 0x00FFFFFFU) | 0xFF000000U);
    }
  }
  out.append(maskBytes, '\0');
  return out;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string PngPicture(cairo_surface_t* picture) {
  std::string out;
  const cairo_status_t status = cairo_surface_write_to_png_stream(picture, AppendPng, &out);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(std::string("icon PNG: ") + cairo_status_to_string(status));
  }
  return out;
}

}  // namespace

void IcoFile::Add(const CairoSurface& picture) {
  cairo_surface_t* surface = picture.Get();
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) {
    throw Exception("an icon picture must be an RGB24 image");
  }
  const int sizePx = cairo_image_surface_get_width(surface);
  if (sizePx != cairo_image_surface_get_height(surface) || sizePx < 1 ||
      sizePx > kMaxPictureSizePx) {
    throw Exception("an icon picture must be square, of 1 to 256 pixels");
  }
  cairo_surface_flush(surface);
  pictures_.push_back(
      {sizePx, sizePx >= kPngPictureSizePx ? PngPicture(surface) : BitmapPicture(surface, sizePx)});
}

std::string IcoFile::Bytes() const {
  std::string out;
  Put16(out, 0);  // reserved
  Put16(out, kIconResourceType);
  Put16(out, static_cast<std::uint16_t>(pictures_.size()));
  auto offset =
      static_cast<std::uint32_t>(kDirectoryHeadBytes + kDirectoryEntryBytes * pictures_.size());
  for (const Picture& picture : pictures_) {
    // A size of 256 does not fit the directory's byte and is written as 0.
    const auto side = static_cast<char>(picture.sizePx == kMaxPictureSizePx ? 0 : picture.sizePx);
    out.push_back(side);
    out.push_back(side);
    out.push_back(0);  // colours in a palette: none
    out.push_back(0);  // reserved
    Put16(out, 1);     // planes
    Put16(out, kBitsPerPixel);
    Put32(out, static_cast<std::uint32_t>(picture.data.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(picture.data.size());
  }
  for (const Picture& picture : pictures_) out += picture.data;
  return out;
}

}  // namespace zv
