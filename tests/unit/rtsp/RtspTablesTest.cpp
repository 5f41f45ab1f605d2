// The RTSP server's pure choices, as tables: which frame sizes RTP/JPEG can carry, and which
// request paths get the card.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "rtsp/RtpJpegSize.h"
#include "rtsp/RtspPaths.h"

namespace zv {
namespace {

// RTP/JPEG's header gives width and height one byte each, in units of 8 pixels, so the largest
// side is 255 * 8 = 2040.
TEST(RtpJpegSize, CarriesMultiplesOf8UpTo2040ASide) {
  struct Case {
    FrameSize size;
    std::optional<std::string> problem;
  };
  // 2048 is 256 * 8, so those rows break only the upper limit, once per side; 641 and 404 leave
  // remainders of 1 and 4, so they break only the unit rule.
  const Case cases[] = {
      {{640, 400}, std::nullopt},
      {{64, 40}, std::nullopt},
      {{2040, 1080}, std::nullopt},
      {{1920, 2040}, std::nullopt},
      {{2048, 1080}, "RTP/JPEG carries at most 2040 pixels a side, and 2048x1080 has 2048"},
      {{1080, 2048}, "RTP/JPEG carries at most 2040 pixels a side, and 1080x2048 has 2048"},
      {{7680, 4320}, "RTP/JPEG carries at most 2040 pixels a side, and 7680x4320 has 7680"},
      {{641, 400},
       "RTP/JPEG carries sizes in units of 8 pixels, and 641 (of 641x400) is not a multiple of 8"},
      {{640, 404},
       "RTP/JPEG carries sizes in units of 8 pixels, and 404 (of 640x404) is not a multiple of 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FrameSizeText(c.size));
    // Comparing optionals checks the whole message, and a carried size must give no message at
    // all, not an empty one.
    EXPECT_EQ(RtpJpegSizeProblem(c.size), c.problem);
  }
}

TEST(RtspPaths, TheCardIsDescribedAtTheRootAndSetUpAtItsStream) {
  struct Case {
    std::string_view path;
    bool describes;
    bool setsUp;
  };
  // An empty path counts as the root. The stream's path must match whole: another number, a prefix
  // or a trailing slash is turned down.
  const Case cases[] = {
      {"/", true, true},
      {"", true, true},
      {"/stream=0", false, true},
      {"/stream=1", false, false},
      {"/other", false, false},
      {"/other/stream=0", false, false},
      {"/stream=0/", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    // Both questions are asked of each path, since "/stream=0" can be set up but not described.
    EXPECT_EQ(RtspDescribesCard(c.path), c.describes);
    EXPECT_EQ(RtspSetsUpCard(c.path), c.setsUp);
  }
}

}  // namespace
}  // namespace zv
