// The reference path, for tests and benchmarks only: libjpeg on the whole card. The JPEG image
// takes a copy of a bitmap and compresses it with libjpeg; the program makes its frames with its
// own encoder (encoder/CardEncoder.h), which must give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "testcard/TBitmap.h"

namespace zv {

class JpegCompressor;

class TJPEGImage {
 public:
  // Compresses at libjpeg's `quality`, with baseline tables.
  explicit TJPEGImage(int quality = kJpegQuality);
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Takes a copy of the bitmap's pixels.
  void Assign(const TBitmap& bitmap);

  // Compresses the copied pixels and appends one complete JPEG file to `stream`. A library
  // error throws Exception with the message "Erreur JPEG #N", N being libjpeg's message code.
  void SaveToStream(TMemoryStream& stream);

 private:
  int widthPx_ = 0;
  int heightPx_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::unique_ptr<JpegCompressor> compressor_;
};

}  // namespace zv
