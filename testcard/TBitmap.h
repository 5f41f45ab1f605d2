// A raster surface of 32-bit pixels with its drawing context.
#pragma once

#include <cstdint>
#include <memory>

#include "testcard/TCanvas.h"

namespace zv {

class TBitmap {
 public:
  // Throws Exception if the surface cannot be made.
  TBitmap(int widthPx, int heightPx);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  [[nodiscard]] TCanvas& Canvas() { return canvas_; }
  [[nodiscard]] int Width() const { return widthPx_; }
  [[nodiscard]] int Height() const { return heightPx_; }

  // The pixels, row after row from the top, `Stride()` bytes apart. Each pixel is four bytes in
  // memory order blue, green, red, unused. Drawing is flushed before the pointer is returned.
  [[nodiscard]] const std::uint8_t* Pixels() const;
  [[nodiscard]] int Stride() const;

  // The same pixels for writing them directly, flushed like Pixels(). Whoever writes them calls
  // MarkDirty() afterwards, so that drawing through the canvas sees the new pixels.
  [[nodiscard]] std::uint8_t* MutablePixels();
  void MarkDirty();

 private:
  // The system's surface and what its canvas draws through, defined by each system's code.
  struct Surface;

  int widthPx_;
  int heightPx_;
  std::unique_ptr<Surface> surface_;
  TCanvas canvas_;
};

}  // namespace zv
