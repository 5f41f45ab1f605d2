// Rendering any window of the card gives exactly the pixels the whole card has there, and the
// texts change nothing outside the pixels their scene says they reach.
#include "testcard/CardScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <tuple>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "tests/support/RenderedCard.h"

namespace zv {
namespace {

using test::CardPixels;
using test::kLongSweeps;
using test::kTurnMs;

// Marks the bytes around a window's pixels, which rendering must leave alone.
constexpr std::uint8_t kUntouched = 0x5a;
constexpr int kMargin = 3;

// Renders `box` alone, into a buffer with a margin around it, and compares it with `whole`.
// Pixels of the box outside the frame must stay untouched, like the margin.
::testing::AssertionResult WindowMatches(const CardScene& scene, const CardPixels& whole,
                                         PixelBox box) {
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  const int stride = width + 2 * kMargin;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride) * (height + 2 * kMargin),
                                   kUntouched);
  const GreyWindow window{buffer.data() + kMargin * stride + kMargin, stride, box};
  RenderCardScene(scene, window);

  const PixelBox frame{0, 0, kFrameWidthPx, kFrameHeightPx};
  for (int y = box.top - kMargin; y < box.bottom + kMargin; ++y) {
    for (int x = box.left - kMargin; x < box.right + kMargin; ++x) {
      const std::uint8_t got = buffer[static_cast<std::size_t>(y - box.top + kMargin) * stride +
                                      (x - box.left + kMargin)];
      const bool inWindow = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      const bool rendered = inWindow && frame.Intersects({x, y, x + 1, y + 1});
      const std::uint8_t expected = rendered ? whole.At(x, y) : kUntouched;
      if (got != expected) {
        return ::testing::AssertionFailure()
               << "window (" << box.left << ", " << box.top << ")-(" << box.right << ", "
               << box.bottom << ") has " << int{got} << " at (" << x << ", " << y << "), not "
               << int{expected};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The windows the encoder renders, 16 x 16 pixels each, and some of other shapes: single pixels
// and lines through the disc's centre and its rim, the disc's box and one pixel more, boxes
// around the texts, and boxes partly outside the frame.
std::vector<PixelBox> Windows() {
  std::vector<PixelBox> windows;
  for (int top = 0; top < kFrameHeightPx; top += 16) {
    for (int left = 0; left < kFrameWidthPx; left += 16) {
      windows.push_back({left, top, left + 16, top + 16});
    }
  }
  const PixelBox odd[] = {
      {0, 0, 1, 1},         {319, 199, 321, 201}, {320, 50, 321, 51},   {169, 49, 471, 351},
      {170, 50, 470, 350},  {320, 0, 321, 400},   {0, 199, 640, 200},   {0, 200, 640, 201},
      {7, 3, 633, 397},     {5, 345, 251, 397},   {380, 5, 635, 57},    {321, 347, 640, 400},
      {459, 190, 476, 215}, {-8, -8, 8, 8},       {630, 390, 650, 410}, {-5, 100, 700, 101},
      {0, 0, 640, 400},     {100, 500, 120, 520}, {-40, -40, -10, -10}};
  windows.insert(windows.end(), std::begin(odd), std::end(odd));
  // Windows of an MCU's width across the middle, where the quadrants meet inside them.
  const PixelBox acrossTheMiddle[] = {{312, 192, 328, 208}, {305, 190, 321, 203}};
  windows.insert(windows.end(), std::begin(acrossTheMiddle), std::end(acrossTheMiddle));
  return windows;
}

void ExpectWindowsMatch(const CardScene& scene, const std::vector<PixelBox>& windows) {
  const CardPixels whole = test::RenderCard(scene);
  for (const PixelBox& box : windows) {
    const auto matches = WindowMatches(scene, whole, box);
    ASSERT_TRUE(matches);
  }
}

// Over a turn of the disc, every millisecond for a while from tick 0 (where the rays lie on the
// pixel grid) and every few milliseconds after.
TEST(CardSceneTest, WindowsEqualTheWholeCardOverATurn) {
  const std::vector<PixelBox> windows = Windows();
  const std::uint32_t step = kLongSweeps ? 7 : 619;
  const std::uint32_t everyTickUntil = kLongSweeps ? 200 : 2;
  for (std::uint32_t tick = 0; tick < kTurnMs; tick += tick < everyTickUntil ? 1 : step) {
    SCOPED_TRACE(testing::Message() << "tick " << tick);
    ExpectWindowsMatch(
        MakeCardScene(CardGeometry::Default(), tick, static_cast<std::int32_t>(tick), 123456),
        windows);
    if (HasFatalFailure()) return;
  }
}

constexpr std::int32_t kFrameNumbers[] = {1, 9, 10, 2147483647, -2147483647 - 1};
constexpr std::uint32_t kClocks[] = {0, 4294967295u};
constexpr std::int32_t kRates[] = {0, 1023, 1024, 2147483647, -2147483647 - 1};

// The card's inputs with the shortest and longest texts, and each of the rate's units: every
// combination in the long sweeps, a few of them otherwise.
struct Inputs {
  std::uint32_t clock;
  std::int32_t frameNumber;
  std::int32_t rate;
};

std::vector<Inputs> ExtremeInputs() {
  std::vector<Inputs> inputs;
  if (kLongSweeps) {
    for (const std::int32_t frameNumber : kFrameNumbers) {
      for (const std::uint32_t clock : kClocks) {
        for (const std::int32_t rate : kRates) inputs.push_back({clock, frameNumber, rate});
      }
    }
    return inputs;
  }
  for (std::size_t i = 0; i < std::size(kFrameNumbers); ++i) {
    inputs.push_back({kClocks[i % std::size(kClocks)], kFrameNumbers[i], kRates[i]});
  }
  return inputs;
}

TEST(CardSceneTest, WindowsEqualTheWholeCardWithExtremeTexts) {
  const std::vector<PixelBox> windows = Windows();
  for (const Inputs& in : ExtremeInputs()) {
    SCOPED_TRACE(testing::Message()
                 << in.clock << " ms, frame " << in.frameNumber << ", rate " << in.rate);
    ExpectWindowsMatch(MakeCardScene(CardGeometry::Default(), in.clock, in.frameNumber, in.rate),
                       windows);
    if (HasFatalFailure()) return;
  }
}

// Each text changes pixels only within its reach: its cell and its glyphs' ink.
TEST(CardSceneTest, TextsChangeOnlyPixelsInsideTheirReach) {
  for (const Inputs& in : ExtremeInputs()) {
    const CardScene scene =
        MakeCardScene(CardGeometry::Default(), in.clock, in.frameNumber, in.rate);
    const CardPixels card = test::RenderCard(scene);
    const CardPixels ground = test::RenderDisc(scene.disc);
    int changed = 0;
    for (int y = 0; y < kFrameHeightPx; ++y) {
      for (int x = 0; x < kFrameWidthPx; ++x) {
        if (card.At(x, y) == ground.At(x, y)) continue;
        ++changed;
        const PixelBox pixel{x, y, x + 1, y + 1};
        ASSERT_TRUE(scene.frameNumber.reach.Intersects(pixel) ||
                    scene.clock.reach.Intersects(pixel) || scene.rate.reach.Intersects(pixel))
            << in.clock << " ms, frame " << in.frameNumber << ", rate " << in.rate << ": (" << x
            << ", " << y << ") changed";
      }
    }
    // Every text has ink of its own colour on its own background.
    EXPECT_GT(changed, 300);
  }
}

// The scene holds the texts as the card lays them out: the frame number from x = 10, the clock
// ending at x = 630, the rate at the frame's right edge, with the decimal and rate texts.
TEST(CardSceneTest, PlacesTheTextsWhereTheCardHasThem) {
  const CardScene scene =
      MakeCardScene(CardGeometry::Default(), 4294967295u, -2147483647 - 1, -2147483647 - 1);
  const auto text = [](const PlacedText& placed) {
    return std::string(placed.chars.data(), static_cast<std::size_t>(placed.length));
  };
  EXPECT_EQ(text(scene.frameNumber), "-2147483648");
  EXPECT_EQ(text(scene.clock), "4294967295");
  EXPECT_EQ(text(scene.rate), "-2147483648 octets/s");
  EXPECT_EQ(std::tie(scene.frameNumber.x, scene.frameNumber.y), std::tuple(10, 350));
  // Ten digits of 22 pixels.
  EXPECT_EQ(std::tie(scene.clock.x, scene.clock.y), std::tuple(630 - 220, 10));
  EXPECT_EQ(scene.rate.y, 350);
  EXPECT_EQ(std::tie(scene.frameNumber.ink, scene.frameNumber.background), std::tuple(0, 255));
  EXPECT_EQ(std::tie(scene.clock.ink, scene.clock.background), std::tuple(0, 255));
  EXPECT_EQ(std::tie(scene.rate.ink, scene.rate.background), std::tuple(255, 0));
  // The cells are 46 pixels high (ascent 37, descent 9); the rate's ends at the right edge.
  EXPECT_EQ(scene.clock.reach, (PixelBox{410, 10, 630, 56}));
  EXPECT_EQ(scene.rate.reach.right, kFrameWidthPx);
  EXPECT_EQ(scene.rate.reach.bottom, 396);
}

// Stream workers make and render scenes on threads of their own, and the first of them makes
// the glyph atlas while others may already want it. Each thread's frames must be those made on
// one thread alone. (Run as its own process by CTest, this test is the atlas's first use.)
TEST(CardSceneTest, ThreadsRenderAlikeFromTheFirstUseOfTheGlyphs) {
  constexpr int kThreads = 4;
  constexpr int kFramesEach = 3;
  std::vector<std::vector<CardPixels>> rendered(kThreads);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &frames = rendered[t]] {
        for (int i = 0; i < kFramesEach; ++i) {
          const auto tick = static_cast<std::uint32_t>(1000 * t + 17 * i);
          frames.push_back(test::RenderCard(
              MakeCardScene(CardGeometry::Default(), tick, t * 10 + i, 1 << (8 * t))));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kFramesEach; ++i) {
      const auto tick = static_cast<std::uint32_t>(1000 * t + 17 * i);
      const CardPixels alone =
          test::RenderCard(MakeCardScene(CardGeometry::Default(), tick, t * 10 + i, 1 << (8 * t)));
      EXPECT_TRUE(alone.Pixels() == rendered[t][i].Pixels()) << "thread " << t << ", frame " << i;
    }
  }
}

}  // namespace
}  // namespace zv
