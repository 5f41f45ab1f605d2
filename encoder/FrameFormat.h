// What a stream's frames are: their size and their JPEG quality. One format is made once per
// process and shared by every connection (CardCodec::For).
#pragma once

#include "core/Constants.h"
#include "testcard/FrameSize.h"

namespace zv {

struct FrameFormat {
  FrameSize size;
  // libjpeg's quality, kJpegQualityMin to kJpegQualityMax, with baseline tables.
  int quality = kJpegQuality;
  friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};

}  // namespace zv
