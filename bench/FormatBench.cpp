// The card's encoder at other sizes and qualities: the cost of one connection's frame beside
// libjpeg's on the whole card (the reference path), the frame's size, and the memory the
// format's connections share (the background's codes and the disc's positions of a turn, whole
// and as the budget keeps them).
//   cmake --preset release && cmake --build --preset release && build/release/bench/format_bench
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"

namespace zv {
namespace {

FrameFormat FormatOf(const benchmark::State& state) {
  return {{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))},
          static_cast<int>(state.range(2))};
}

// One connection's frames, the clock advancing by range(3) ms a frame.
void BM_EncoderFrame(benchmark::State& state) {
  const FrameFormat format = FormatOf(state);
  CardEncoder card(CardCodec::For(format));
  TMemoryStream stream;
  const auto stepMs = static_cast<std::uint32_t>(state.range(3));
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  for (auto _ : state) {
    card.Draw(tick, frame, 2345678);
    card.Code();
    card.Save(stream);
    benchmark::DoNotOptimize(stream.Data());
    tick += stepMs;
    ++frame;
  }
  state.counters["jpeg_bytes"] = static_cast<double>(stream.Size());
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The reference path at the same format: the whole card drawn, then compressed by libjpeg.
void BM_ReferenceFrame(benchmark::State& state) {
  const FrameFormat format = FormatOf(state);
  TBitmap bitmap(format.size.widthPx, format.size.heightPx);
  TJPEGImage image(format.quality);
  TMemoryStream stream;
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  for (auto _ : state) {
    DrawTestCard(bitmap, tick, frame, 2345678);
    image.Assign(bitmap);
    stream.Clear();
    image.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Data());
    tick += static_cast<std::uint32_t>(state.range(3));
    ++frame;
  }
  state.counters["jpeg_bytes"] = static_cast<double>(stream.Size());
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// What the format's connections share after a whole turn of the disc, a millisecond at a time:
// the positions a turn has, what they would take kept whole, and what the budget keeps.
void BM_SharedMemoryOfATurn(benchmark::State& state) {
  const CardCodec& codec = CardCodec::For(FormatOf(state));
  for (auto _ : state) {
    std::set<std::array<int, 8>> positions;
    std::size_t wholeTurn = 0;
    for (std::uint32_t tick = 0; tick < 6284; ++tick) {
      const DiscPoints points = DiscPointsAt(codec.Geometry().Places(), tick);
      const std::shared_ptr<const DiscMcus> codes = codec.Discs().Find(points);
      if (positions.insert(points.xy).second) wholeTurn += codes->Bytes();
    }
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["whole_turn_mib"] = static_cast<double>(wholeTurn) / (1 << 20);
    state.counters["kept_mib"] = static_cast<double>(codec.Discs().Bytes()) / (1 << 20);
    state.counters["background_mib"] = static_cast<double>(codec.Background().Bytes()) / (1 << 20);
  }
}

void Formats(benchmark::internal::Benchmark* b, bool withStep) {
  const long formats[][3] = {{640, 400, 90}, {1280, 720, 75},  {1920, 1080, 90},
                             {641, 401, 90}, {3840, 2160, 85}, {7680, 4320, 90}};
  for (const auto& f : formats) {
    if (withStep) {
      b->Args({f[0], f[1], f[2], 1});
      b->Args({f[0], f[1], f[2], 40});
    } else {
      b->Args({f[0], f[1], f[2]});
    }
  }
}

BENCHMARK(BM_EncoderFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { Formats(b, true); })
    ->ArgNames({"w", "h", "q", "step_ms"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceFrame)
    ->Apply([](benchmark::internal::Benchmark* b) { Formats(b, true); })
    ->ArgNames({"w", "h", "q", "step_ms"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedMemoryOfATurn)
    ->Apply([](benchmark::internal::Benchmark* b) { Formats(b, false); })
    ->ArgNames({"w", "h", "q"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
