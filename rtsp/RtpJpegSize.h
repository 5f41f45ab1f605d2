// The frame sizes RTP/JPEG (RFC 2435) can carry: its header gives width and height in 8-pixel
// units in one byte each, so a side must be a multiple of 8 and at most 2040 pixels. Readers
// such as ffmpeg take the size from those fields alone, so any other size would be shown wrong.
#pragma once

#include <optional>
#include <string>

#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv {

// Nothing when `size` can be carried, or why not, in a few words.
inline std::optional<std::string> RtpJpegSizeProblem(FrameSize size) {
  for (const int side : {size.widthPx, size.heightPx}) {
    if (side > kRtpJpegMaxSidePx) {
      return "RTP/JPEG carries at most " + std::to_string(kRtpJpegMaxSidePx) +
             " pixels a side, and " + FrameSizeText(size) + " has " + std::to_string(side);
    }
    if (side % kRtpJpegUnitPx != 0) {
      return "RTP/JPEG carries sizes in units of " + std::to_string(kRtpJpegUnitPx) +
             " pixels, and " + std::to_string(side) + " (of " + FrameSizeText(size) +
             ") is not a multiple of " + std::to_string(kRtpJpegUnitPx);
    }
  }
  return std::nullopt;
}

}  // namespace zv
