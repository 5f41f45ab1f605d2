// The size of the frames the card is drawn at: 640 x 400 unless --size says otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Constants.h"

namespace zv {

struct FrameSize {
  int widthPx = kFrameWidthPx;
  int heightPx = kFrameHeightPx;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// Whether the card can be drawn at `size`: the width from kFrameMinWidthPx to kFrameMaxWidthPx,
// the height from kFrameMinHeightPx to kFrameMaxHeightPx, the longer side at most
// kFrameMaxAspectRatio times the shorter.
bool FrameSizeAllowed(FrameSize size);

// Reads "WxH" (decimal digits only, 'x' or 'X' between them), or nothing if the text is not
// that. Says nothing of the limits: FrameSizeAllowed does.
std::optional<FrameSize> ParseFrameSize(std::string_view text);

// "640x400".
std::string FrameSizeText(FrameSize size);

}  // namespace zv
