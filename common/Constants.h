// Every fixed value of the program, in one place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace zv {

// The stream.
inline constexpr std::uint16_t kStreamPort = 8082;
inline constexpr std::string_view kStreamAddress = "http://127.0.0.1:8082";
inline constexpr std::string_view kBoundary = "myboundary";

// The frame.
inline constexpr int kFrameWidthPx = 640;
inline constexpr int kFrameHeightPx = 400;
inline constexpr int kJpegQuality = 90;

// The test card's disc: its centre lies on the corner between four pixels, the frame's middle.
inline constexpr int kDiscCentreXPx = 320;
inline constexpr int kDiscCentreYPx = 200;
inline constexpr int kDiscRadiusPx = 150;

// The test card's font: "Arial", 30 points at 96 dots per inch, which is an em of 40 pixels.
inline constexpr std::string_view kCardFontFamily = "Arial";
inline constexpr double kCardFontEmPx = 40.0;

// How long the listener rests while the process is out of descriptors or memory, so that it
// does not spin on a connection it cannot take yet.
inline constexpr std::chrono::milliseconds kAcceptBackoff{50};

}  // namespace zv
