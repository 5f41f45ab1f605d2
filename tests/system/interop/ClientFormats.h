// The frame formats the clients read the stream at: the card's own, and others whose frames
// their decoders must take just as well.
#pragma once

#include <ostream>
#include <vector>

#include "encoder/FrameFormat.h"
#include "tests/system/interop/FrameCount.h"

namespace zv::test {

// A format of the server's frames, and how many of them a client decodes and checks.
struct ClientFormat {
  const char* name;
  FrameFormat format;
  int frames;
};

inline void PrintTo(const ClientFormat& format, std::ostream* out) { *out << format.name; }

// Frames of other formats are checked a few at a time: one client's run stays short, and a
// frame's pictures at other sizes are no different from the card's own in what the clients do
// with them from one frame to the next.
inline constexpr int kOtherFormatClientFrames = 5;

// The card's own format, read for as long as ever.
inline ClientFormat DefaultClientFormat() { return {"Default", FrameFormat{}, kClientFrames}; }

// Formats beyond the card's own: an odd size in both directions, so that neither is a whole
// number of the compressor's blocks, at a lower quality; and, in the release build only (the
// sanitizer builds' server and check are too slow for it), 1920 x 1080.
inline std::vector<ClientFormat> OtherClientFormats() {
  std::vector<ClientFormat> formats{
      {"Odd641x401Quality75", FrameFormat{{641, 401}, 75}, kOtherFormatClientFrames}};
#ifdef ZV_BIG_FRAME_CASES
  formats.push_back({"Full1920x1080", FrameFormat{{1920, 1080}, 90}, kOtherFormatClientFrames});
#endif
  return formats;
}

// The card's own format, then the others.
inline std::vector<ClientFormat> ClientFormats() {
  std::vector<ClientFormat> formats{DefaultClientFormat()};
  const std::vector<ClientFormat> others = OtherClientFormats();
  formats.insert(formats.end(), others.begin(), others.end());
  return formats;
}

}  // namespace zv::test
