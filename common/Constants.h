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

// The test card's font: "Arial", 30 points at 96 dots per inch, which is an em of 40 pixels.
inline constexpr std::string_view kCardFontFamily = "Arial";
inline constexpr double kCardFontEmPx = 40.0;

// When a peer that vanished without a word is given up (platform/PeerWatch.h): after about a
// minute of silence. An idle connection is first probed after 20 s without a word from the
// peer, so that a paced stream at a frame every 20 s or more often never needs a probe; a live
// peer answers a probe within a round trip, so eight probes 5 s apart leave no doubt, and still
// end the wait at 20 s + 8 x 5 s = 60 s. A busy connection needs no probes and is given up after
// the same 60 s without an acknowledgement.
inline constexpr std::chrono::seconds kKeepAliveIdle{20};
inline constexpr std::chrono::seconds kKeepAliveInterval{5};
inline constexpr int kKeepAliveProbes = 8;
// How often a worker waiting on its socket looks at the peer: the silence is noticed within this.
inline constexpr std::chrono::milliseconds kPeerCheckInterval{1000};

// How long the listener rests while the process is out of descriptors or memory, so that it
// does not spin on a connection it cannot take yet.
inline constexpr std::chrono::milliseconds kAcceptBackoff{50};

}  // namespace zv
