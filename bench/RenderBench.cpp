// Costs of the card renderer: a whole frame into the bitmap (and, beside it, the same card drawn
// by Cairo through the canvas), the disc's box, single 16 x 16 windows, and a text field.
//   cmake --preset release && cmake --build --preset release && build/release/bench/render_bench
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "testcard/CardGeometry.h"
#include "testcard/CardScene.h"
#include "testcard/DrawTestCard.h"
#include "testcard/OpaqueText.h"
#include "testcard/TBitmap.h"
#include "testing/CairoCard.h"

namespace zv {
namespace {

// The inputs of successive frames: the disc turns 17 ms a frame, the numbers change.
struct FrameInputs {
  std::uint32_t tickMs = 123456;
  std::int32_t frameNumber = 1;
  void Next() {
    tickMs += 17;
    ++frameNumber;
  }
};

constexpr std::int32_t kRate = 2345678;

void BM_DrawTestCard(benchmark::State& state) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  FrameInputs inputs;
  for (auto _ : state) {
    DrawTestCard(bitmap, inputs.tickMs, inputs.frameNumber, kRate);
    inputs.Next();
  }
}
BENCHMARK(BM_DrawTestCard)->Unit(benchmark::kMicrosecond);

// The card as it was drawn before: Cairo's rectangles, Pie wedges and cairo_show_text.
void BM_DrawCardWithCairo(benchmark::State& state) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  FrameInputs inputs;
  for (auto _ : state) {
    test::DrawCardWithCairo(bitmap, inputs.tickMs, inputs.frameNumber, kRate);
    benchmark::DoNotOptimize(bitmap.Pixels());
    inputs.Next();
  }
}
BENCHMARK(BM_DrawCardWithCairo)->Unit(benchmark::kMicrosecond);

void BM_MakeCardScene(benchmark::State& state) {
  FrameInputs inputs;
  for (auto _ : state) {
    const CardScene scene =
        MakeCardScene(CardGeometry::Default(), inputs.tickMs, inputs.frameNumber, kRate);
    benchmark::DoNotOptimize(scene);
    inputs.Next();
  }
}
BENCHMARK(BM_MakeCardScene)->Unit(benchmark::kNanosecond);

// The whole card in grey, without spreading it into the bitmap's 32-bit pixels.
void BM_RenderCardSceneWholeFrame(benchmark::State& state) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(kFrameWidthPx) * kFrameHeightPx);
  const GreyWindow window{grey.data(), kFrameWidthPx, {0, 0, kFrameWidthPx, kFrameHeightPx}};
  FrameInputs inputs;
  for (auto _ : state) {
    RenderCardScene(
        MakeCardScene(CardGeometry::Default(), inputs.tickMs, inputs.frameNumber, kRate), window);
    benchmark::DoNotOptimize(grey.data());
    inputs.Next();
  }
}
BENCHMARK(BM_RenderCardSceneWholeFrame)->Unit(benchmark::kMicrosecond);

// The quadrants and the disc over the disc's box, 300 x 300 pixels.
void BM_RenderBackgroundAndDiscBox(benchmark::State& state) {
  const PixelBox box = DiscReach(CardGeometry::Default().Places());
  const int width = box.right - box.left;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * (box.bottom - box.top));
  const GreyWindow window{grey.data(), width, box};
  FrameInputs inputs;
  for (auto _ : state) {
    RenderBackgroundAndDisc(CardGeometry::Default(),
                            DiscPointsAt(CardGeometry::Default().Places(), inputs.tickMs), window);
    benchmark::DoNotOptimize(grey.data());
    inputs.Next();
  }
}
BENCHMARK(BM_RenderBackgroundAndDiscBox)->Unit(benchmark::kMicrosecond);

// One 16 x 16 window of a made scene: on the disc's left edge, where the rim is steep; on its
// upper right rim, where the rim is diagonal and rays pass at some ticks; at the centre, where
// all four rays meet; and on the plain ground, away from everything.
void BM_RenderCardScene16x16(benchmark::State& state) {
  const int left = static_cast<int>(state.range(0));
  const int top = static_cast<int>(state.range(1));
  std::array<std::uint8_t, 16 * 16> grey{};
  const GreyWindow window{grey.data(), 16, {left, top, left + 16, top + 16}};
  FrameInputs inputs;
  std::vector<CardScene> scenes;
  for (int i = 0; i < 64; ++i, inputs.Next()) {
    scenes.push_back(
        MakeCardScene(CardGeometry::Default(), inputs.tickMs, inputs.frameNumber, kRate));
  }
  std::size_t next = 0;
  for (auto _ : state) {
    RenderCardScene(scenes[next], window);
    benchmark::DoNotOptimize(grey.data());
    next = (next + 1) % scenes.size();
  }
}
BENCHMARK(BM_RenderCardScene16x16)
    ->ArgNames({"left", "top"})
    ->Args({160, 192})
    ->Args({416, 80})
    ->Args({304, 192})
    ->Args({32, 32})
    ->Unit(benchmark::kNanosecond);

// The clock's field: its cell filled and its ten glyphs laid over it.
void BM_RenderTextField(benchmark::State& state) {
  const CardScene scene =
      MakeCardScene(CardGeometry::Default(), 4294967295u, -2147483647 - 1, kRate);
  const PixelBox box = scene.clock.reach;
  const int width = box.right - box.left;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * (box.bottom - box.top));
  const GreyWindow window{grey.data(), width, box};
  for (auto _ : state) {
    RenderText(scene.clock, window);
    benchmark::DoNotOptimize(grey.data());
  }
}
BENCHMARK(BM_RenderTextField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
