// A whole grey frame for the renderer's tests, and the scale of their sweeps.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardScene.h"
#include "testcard/GreyWindow.h"

namespace zv::test {

// Optimised builds without sanitizers run the long sweeps over many ticks and windows; the
// sanitizer and debug builds run a sample of them, so that they stay quick.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool kLongSweeps = true;
#else
inline constexpr bool kLongSweeps = false;
#endif

// A little more than a whole turn of the disc, which turns one radian per second.
inline constexpr std::uint32_t kTurnMs = 6284;

class CardPixels {
 public:
  CardPixels() : pixels_(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx, 0) {}

  [[nodiscard]] GreyWindow Window() {
    return {pixels_.data(), kFrameWidthPx, {0, 0, kFrameWidthPx, kFrameHeightPx}};
  }
  [[nodiscard]] std::uint8_t At(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y) * kFrameWidthPx + x];
  }
  [[nodiscard]] const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

 private:
  std::vector<std::uint8_t> pixels_;
};

// The whole card, and the quadrants with the disc alone.
CardPixels RenderCard(const CardScene& scene);
CardPixels RenderDisc(const DiscPoints& disc);

}  // namespace zv::test
