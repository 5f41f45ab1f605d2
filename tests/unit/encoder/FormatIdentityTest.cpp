// The encoder at other sizes and qualities: every frame is still libjpeg's file of the whole card
// drawn at that size, compressed at that quality. Sizes that are not multiples of 16 exercise
// libjpeg's edge padding and dummy blocks; small sizes tiny fonts and discs; tall and wide ones
// the card's scaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "tests/support/ReferenceJpeg.h"

namespace zv {
namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

using test::EveryFrameMatchesTheReference;
using test::ReferenceJpeg;

struct FormatCase {
  FrameFormat format;
  // How many frames each of the clock steps below is compared over.
  int frames;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << FrameSizeText(c.format.size) << " q" << c.format.quality;
}

class FormatIdentity : public testing::TestWithParam<FormatCase> {};

// One connection's frames at three clock steps (a fast reader, 25 frames a second, big jumps),
// with frame numbers over the wrap and rates at their widest, compared one by one.
TEST_P(FormatIdentity, EveryFrameEqualsLibjpegsFileOfTheWholeCard) {
  const FormatCase& c = GetParam();
  EXPECT_TRUE(EveryFrameMatchesTheReference(
      c.format, {}, c.frames, {0, 1023, 1536, 1048063, 1572863, kMaxInt, kMinInt, 22000}));
}

// Connections of one format on several threads share its disc's codes and still each get their
// own exact frames.
TEST_P(FormatIdentity, ConnectionsOnThreadsShareTheDiscAndGetTheirOwnFrames) {
  const FormatCase& c = GetParam();
  constexpr int kThreads = 3;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &c, &mismatches] {
      ReferenceJpeg reference(c.format);
      CardEncoder card(CardCodec::For(c.format));
      TMemoryStream stream;
      for (int i = 0; i < c.frames; ++i) {
        // The same stretch of the turn for every thread, with its own numbers and rates.
        const auto tick = static_cast<std::uint32_t>(700000 + i * 7);
        const std::int32_t number = i + 1 + t * 1000;
        const std::int32_t rate = t * 70000 + i;
        card.Draw(tick, number, rate);
        card.Code();
        card.Save(stream);
        if (stream.Bytes() != reference.Encode(tick, number, rate)) {
          ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
}

// Sanitizer builds run the coders unoptimised and instrumented: they take the smaller sizes with
// fewer frames. 4K and 8K are left to the Linux release build, as the Windows tests under Wine
// take the smaller sizes only.
#ifdef ZV_SANITIZED_BUILD
constexpr int kFrames = 6;
#else
constexpr int kFrames = 40;
#endif

std::vector<FormatCase> Cases() {
  std::vector<FormatCase> cases = {
      {{{640, 400}, 90}, kFrames},        {{{1280, 720}, 75}, kFrames / 2},
      {{{1920, 1080}, 90}, kFrames / 4},  {{{641, 401}, 90}, kFrames},
      {{{100, 75}, 90}, kFrames},         {{{64, 40}, 90}, kFrames},
      {{{400, 640}, 90}, kFrames},        {{{640, 400}, 1}, kFrames},
      {{{640, 400}, 50}, kFrames},        {{{640, 400}, 100}, kFrames},
      {{{1920, 1080}, 1}, kFrames / 4},   {{{1920, 1080}, 50}, kFrames / 4},
      {{{1920, 1080}, 100}, kFrames / 4}, {{{650, 409}, 80}, kFrames},
      {{{1600, 400}, 60}, kFrames / 2},   {{{72, 288}, 95}, kFrames},
  };
#if !defined(ZV_SANITIZED_BUILD) && !defined(_WIN32)
  cases.push_back({{{3840, 2160}, 85}, 3});
  cases.push_back({{{7680, 4320}, 90}, 2});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatIdentity, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           const FrameFormat& f = info.param.format;
                           return std::to_string(f.size.widthPx) + "x" +
                                  std::to_string(f.size.heightPx) + "q" + std::to_string(f.quality);
                         });

}  // namespace
}  // namespace zv
