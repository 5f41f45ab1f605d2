// The reference the incremental encoder is compared with: the whole card drawn on a bitmap of
// the format's size (DrawTestCard) and compressed by libjpeg at its quality.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "encoder/FrameFormat.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"

namespace zv::test {

class ReferenceJpeg {
 public:
  // Frames of `format` showing `label`, none if it is empty.
  explicit ReferenceJpeg(const FrameFormat& format, std::string_view label = {});

  std::vector<std::uint8_t> Encode(std::uint32_t tickMs, std::int32_t frameNumber,
                                   std::int32_t rate);

 private:
  TBitmap bitmap_;
  TJPEGImage image_;
  std::string label_;
};

// One connection's `frames` frames of `format` showing `label`, at three clock steps (a fast
// reader, 25 frames a second, big jumps that move the disc every frame), with frame numbers over
// the wrap and `rates` in turn, each compared with the reference: success, or the first frame
// that differs and how.
::testing::AssertionResult EveryFrameMatchesTheReference(const FrameFormat& format,
                                                         std::string_view label, int frames,
                                                         const std::vector<std::int32_t>& rates);

}  // namespace zv::test
