// Grey pixels of the frame. The card is black and white with grey anti-aliased glyphs, so one
// byte per pixel says all there is: 0 is black, 255 white, and a colour frame made from it has
// red, green and blue equal to that byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv {

// A half-open box of frame pixels: left <= x < right, top <= y < bottom.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;

  [[nodiscard]] bool Empty() const { return right <= left || bottom <= top; }
  [[nodiscard]] bool Intersects(const PixelBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  // The pixels in both boxes; empty (and then of no particular place) if they do not meet.
  [[nodiscard]] PixelBox Intersection(const PixelBox& other) const {
    return {left > other.left ? left : other.left, top > other.top ? top : other.top,
            right < other.right ? right : other.right,
            bottom < other.bottom ? bottom : other.bottom};
  }
};

// A window onto part of the frame: pixel (x, y) of the frame, for x and y inside `box`, is at
// data[(y - box.top) * stride + (x - box.left)].
struct GreyWindow {
  std::uint8_t* data = nullptr;
  int stride = 0;
  PixelBox box;

  // Where frame pixel (x, y) is kept; (x, y) must lie inside `box`.
  [[nodiscard]] std::uint8_t* At(int x, int y) const {
    return data + static_cast<std::ptrdiff_t>(y - box.top) * stride + (x - box.left);
  }
};

}  // namespace zv
