// How much a stream worker sets aside for its frames, which grow with the frame's size: what its
// JPEG buffer holds from the start, and how little must wait unsent in the socket before it
// draws the next frame. Both are the 640 x 400 card's figures (core/Constants.h) scaled by the
// frame's area, never less.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv {

// The frame's area over the 640 x 400 card's, at least 1, in 1/256ths.
inline std::size_t FrameAreaRatio256(FrameSize size) {
  const auto area =
      static_cast<std::uint64_t>(size.widthPx) * static_cast<std::uint64_t>(size.heightPx);
  const std::uint64_t base = static_cast<std::uint64_t>(kFrameWidthPx) * kFrameHeightPx;
  const std::uint64_t ratio = (area * 256 + base - 1) / base;
  return static_cast<std::size_t>(ratio < 256 ? 256 : ratio);
}

inline std::size_t FrameBufferBytesFor(FrameSize size) {
  return kFrameBufferBytes * FrameAreaRatio256(size) / 256;
}

inline int NotSentLowWaterBytesFor(FrameSize size) {
  return static_cast<int>(static_cast<std::size_t>(kNotSentLowWaterBytes) *
                          FrameAreaRatio256(size) / 256);
}

}  // namespace zv
