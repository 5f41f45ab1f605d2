#include "testing/TJPEGImage.h"

#include <cstddef>

#include "encoder/JpegCompressor.h"

namespace zv {

// The compressor is made once and reused for every frame this image saves.
TJPEGImage::TJPEGImage(int quality) : compressor_(std::make_unique<JpegCompressor>(quality)) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(const TBitmap& bitmap) {
  // Pixels() flushes the drawing, so it comes before anything else is read.
  const std::uint8_t* pixels = bitmap.Pixels();
  widthPx_ = bitmap.Width();
  heightPx_ = bitmap.Height();
  stride_ = bitmap.Stride();
  // assign() keeps the vector's storage, so a frame loop copies without allocating.
  pixels_.assign(pixels, pixels + static_cast<std::size_t>(stride_) * heightPx_);
}

void TJPEGImage::SaveToStream(TMemoryStream& stream) {
  compressor_->Compress(pixels_.data(), widthPx_, heightPx_, stride_, stream);
}

}  // namespace zv
