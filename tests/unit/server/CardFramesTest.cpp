// One stream's frames, as the HTTP stream and each RTSP session make them: numbered from 1, the
// rate 0 within the first second, and each frame libjpeg's file for those inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "server/CardFrames.h"
#include "tests/support/ReferenceJpeg.h"

namespace zv {
namespace {

TEST(CardFrames, NumbersFromOneAndMakesLibjpegsFiles) {
  const FrameFormat format{{320, 200}, 75};
  // A start far enough ahead that no whole second has passed for any frame: the rate stays 0.
  CardFrames frames(format, "", std::chrono::steady_clock::now() + std::chrono::hours(1));
  test::ReferenceJpeg reference(format);
  for (std::int32_t number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    EXPECT_EQ(frames.NextNumber(), number);
    const std::uint32_t tickMs = 1000U + 40U * static_cast<std::uint32_t>(number);
    const TMemoryStream& jpeg = frames.Next(tickMs);
    const std::vector<std::uint8_t> expected = reference.Encode(tickMs, number, 0);
    EXPECT_TRUE(std::vector<std::uint8_t>(jpeg.Data(), jpeg.Data() + jpeg.Size()) == expected);
  }
  EXPECT_EQ(frames.NextNumber(), 5);
}

// The rate drawn on a frame is the bytes of the frames before it over the whole seconds since
// the start: after a start two seconds back, the second frame shows half the first's size.
TEST(CardFrames, TheRateIsTheBytesMadeOverTheWholeSecondsSinceTheStart) {
  const FrameFormat format;
  // The format's shared parts are made first, so that the frames below take milliseconds.
  CardFrames(format, "", std::chrono::steady_clock::now()).Next(0);
  CardFrames frames(format, "", std::chrono::steady_clock::now() - std::chrono::milliseconds(2500));
  const std::size_t firstBytes = frames.Next(1000).Size();
  const std::int32_t rate = static_cast<std::int32_t>(firstBytes / 2);
  std::int32_t drawnRate = -1;
  frames.Next(1040, [&](CardFrames& f, std::uint32_t tickMs, std::int32_t number,
                        std::int32_t rateBytesPerSec) {
    drawnRate = rateBytesPerSec;
    CardFrames::MakeFrame(f, tickMs, number, rateBytesPerSec);
  });
  EXPECT_EQ(drawnRate, rate);
}

}  // namespace
}  // namespace zv
