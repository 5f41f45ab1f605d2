// Which request paths the RTSP server serves. The card is mounted at "/", and GStreamer's mount
// points take "/" as a prefix of every path, so the server checks the paths itself: the card is
// described only at "/" and set up only at its one stream's control path, and anything else is
// RTSP's 404.
#pragma once

#include <string_view>

namespace zv {

// The control path of the card's one stream, as the description names it ("a=control:stream=0").
inline constexpr std::string_view kRtspStreamPath = "/stream=0";

// Whether a DESCRIBE of `path` (the URL's path, without query) gets the card.
constexpr bool RtspDescribesCard(std::string_view path) { return path == "/" || path.empty(); }

// Whether a SETUP of `path` sets up the card's stream: its control path, or the card itself.
constexpr bool RtspSetsUpCard(std::string_view path) {
  return path == kRtspStreamPath || RtspDescribesCard(path);
}

}  // namespace zv
