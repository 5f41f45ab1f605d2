// A band of grey pixels from the top of a decoded frame.
#pragma once

#include <cstdint>
#include <vector>

namespace zv::load {

// Rows 0 to `rows` - 1 of the frame, columns `left` to `left` + `width` - 1: pixel (x, y) is
// pixels[y * width + (x - left)].
struct GreyRows {
  // The size of the frame the band was decoded from.
  int frameWidthPx = 0;
  int frameHeightPx = 0;
  int left = 0;
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> pixels;

  [[nodiscard]] bool Holds(int x, int y) const {
    return x >= left && x < left + width && y >= 0 && y < rows;
  }
  [[nodiscard]] std::uint8_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x - left)];
  }
};

}  // namespace zv::load
