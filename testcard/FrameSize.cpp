#include "testcard/FrameSize.h"

#include <charconv>

namespace zv {

bool FrameSizeAllowed(FrameSize size) {
  const int w = size.widthPx;
  const int h = size.heightPx;
  if (w < kFrameMinWidthPx || w > kFrameMaxWidthPx) return false;
  if (h < kFrameMinHeightPx || h > kFrameMaxHeightPx) return false;
  return w <= kFrameMaxAspectRatio * h && h <= kFrameMaxAspectRatio * w;
}

namespace {

// A run of decimal digits that is the whole of `text`, or nothing; the values are kept small
// enough that no sum overflows, since anything beyond the limits is refused anyway.
std::optional<int> ReadDimension(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<FrameSize> ParseFrameSize(std::string_view text) {
  const std::size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = ReadDimension(text.substr(0, cross));
  const std::optional<int> height = ReadDimension(text.substr(cross + 1));
  if (!width || !height) return std::nullopt;
  return FrameSize{*width, *height};
}

std::string FrameSizeText(FrameSize size) {
  return std::to_string(size.widthPx) + "x" + std::to_string(size.heightPx);
}

}  // namespace zv
