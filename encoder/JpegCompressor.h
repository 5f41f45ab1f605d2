// A libjpeg compressor that is set up once and then reused for every frame.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Constants.h"
#include "core/TMemoryStream.h"

namespace zv {

class JpegCompressor {
 public:
  // Compresses at libjpeg's `quality` (1 to 100), with baseline tables. Throws Exception if the
  // library cannot create its compressor.
  explicit JpegCompressor(int quality = kJpegQuality);
  ~JpegCompressor();
  JpegCompressor(JpegCompressor&& other) noexcept;
  JpegCompressor& operator=(JpegCompressor&& other) noexcept;
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  // Compresses `heightPx` rows of `widthPx` pixels, each pixel four bytes in memory order blue,
  // green, red, unused, rows `stride` bytes apart from the top, and appends one complete baseline
  // JFIF file to `stream`. A library error throws Exception with the message "Erreur JPEG #N",
  // N being libjpeg's message code; the compressor stays usable for the next image.
  void Compress(const std::uint8_t* pixels, int widthPx, int heightPx, int stride,
                TMemoryStream& stream);

 private:
  struct State;
  // The library keeps pointers into the state, so it lives at a fixed address on the heap and a
  // move only hands over the pointer.
  std::unique_ptr<State> state_;
};

}  // namespace zv
