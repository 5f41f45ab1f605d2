// The MCU coder against libjpeg, on the test card's frame:
//   cmake --preset release && cmake --build --preset release && build/release/bench/encoder_bench
// EncodeMcu on a typical MCU with edges and on a uniform one; the scan writer assembling a whole
// frame from stored codes; consecutive card frames coding only the MCUs that changed; every MCU
// of a frame coded, next to libjpeg compressing the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
#include "encoder/McuEncoder.h"
#include "encoder/ScanWriter.h"
#include "tests/support/CardFrame.h"
#include "tests/support/GreyFrame.h"

namespace zv {
namespace {

using test::GreyFrame;
using test::kMcuCount;

GreyFrame CardFrame() { return test::CardFrame(123456, 789, 2345678); }

// The card's MCU whose code has the median length among those longer than a uniform MCU's:
// an MCU that an edge of the disc or of the text crosses.
int TypicalEdgeMcu(const GreyFrame& frame) {
  const test::CodedFrame coded = test::EncodeFrame(frame);
  std::uint32_t shortest = coded.codes[0].bitCount;
  for (const McuCode& code : coded.codes) shortest = std::min(shortest, code.bitCount);
  std::vector<std::pair<std::uint32_t, int>> edges;
  for (int i = 0; i < kMcuCount; ++i) {
    const std::uint32_t bits = coded.codes[static_cast<std::size_t>(i)].bitCount;
    if (bits > shortest + 8) edges.emplace_back(bits, i);
  }
  std::sort(edges.begin(), edges.end());
  return edges.empty() ? 0 : edges[edges.size() / 2].second;
}

void EncodeOne(benchmark::State& state, const std::uint8_t* pixels) {
  BitStore store;
  std::uint32_t bits = 0;
  for (auto _ : state) {
    store.Clear();
    const McuCode code = EncodeMcu(pixels, kFrameWidthPx, store);
    bits = code.bitCount;
    benchmark::DoNotOptimize(store.Words());
  }
  state.counters["code_bits"] = bits;
}

void BM_EncodeEdgeMcu(benchmark::State& state) {
  const GreyFrame frame = CardFrame();
  EncodeOne(state, frame.Mcu(TypicalEdgeMcu(frame)));
}
BENCHMARK(BM_EncodeEdgeMcu);

void BM_EncodeUniformMcu(benchmark::State& state) {
  const GreyFrame frame(200);
  EncodeOne(state, frame.Mcu(0));
}
BENCHMARK(BM_EncodeUniformMcu);

// A whole file from codes kept from an earlier frame: what a frame costs when no MCU changed.
void BM_AssembleFrame(benchmark::State& state) {
  const test::CodedFrame coded = test::EncodeFrame(CardFrame());
  std::vector<std::uint8_t> file;
  ScanWriter writer;
  for (auto _ : state) {
    file.clear();
    writer.Begin(file);
    for (const McuCode& code : coded.codes) writer.Add(code, coded.store.Words());
    writer.Finish();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_AssembleFrame)->Unit(benchmark::kMicrosecond);

// Every MCU of the frame coded again, then the file assembled: a frame in which all changed.
void BM_EncodeWholeFrame(benchmark::State& state) {
  const GreyFrame frame = CardFrame();
  BitStore store;
  std::vector<McuCode> codes(kMcuCount);
  std::vector<std::uint8_t> file;
  ScanWriter writer;
  for (auto _ : state) {
    store.Clear();
    for (int i = 0; i < kMcuCount; ++i) {
      codes[static_cast<std::size_t>(i)] = EncodeMcu(frame.Mcu(i), kFrameWidthPx, store);
    }
    file.clear();
    writer.Begin(file);
    for (const McuCode& code : codes) writer.Add(code, store.Words());
    writer.Finish();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodeWholeFrame)->Unit(benchmark::kMicrosecond);

// Consecutive frames of the card, as the stream sends them: each MCU whose pixels changed is
// coded again, the others keep their codes, and the file is assembled. The store keeps
// growing; it starts afresh, untimed, after the last frame of the sequence.
void BM_CardFrameKeepingUnchangedMcus(benchmark::State& state) {
  constexpr int kFrames = 50;
  constexpr std::uint32_t kFrameIntervalMs = 40;
  std::vector<GreyFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(test::CardFrame(123456 + kFrameIntervalMs * static_cast<std::uint32_t>(i),
                                     789 + i, 2345678));
  }
  BitStore store;
  std::vector<McuCode> codes(kMcuCount);
  std::vector<std::uint8_t> file;
  ScanWriter writer;
  std::size_t next = 0;
  std::int64_t recoded = 0;
  std::int64_t measuredFrames = 0;
  for (auto _ : state) {
    if (next == 0) {
      state.PauseTiming();
      store.Clear();
      for (int i = 0; i < kMcuCount; ++i) {
        codes[static_cast<std::size_t>(i)] = EncodeMcu(frames[0].Mcu(i), kFrameWidthPx, store);
      }
      next = 1;
      state.ResumeTiming();
    }
    const GreyFrame& frame = frames[next];
    const GreyFrame& previous = frames[next - 1];
    for (int i = 0; i < kMcuCount; ++i) {
      if (frame.SameMcu(previous, i)) continue;
      codes[static_cast<std::size_t>(i)] = EncodeMcu(frame.Mcu(i), kFrameWidthPx, store);
      ++recoded;
    }
    file.clear();
    writer.Begin(file);
    for (const McuCode& code : codes) writer.Add(code, store.Words());
    writer.Finish();
    benchmark::DoNotOptimize(file.data());
    ++measuredFrames;
    next = (next + 1) % kFrames;
  }
  state.counters["recoded_mcus"] =
      static_cast<double>(recoded) / static_cast<double>(std::max<std::int64_t>(measuredFrames, 1));
  state.counters["jpeg_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_CardFrameKeepingUnchangedMcus)->Unit(benchmark::kMicrosecond);

// libjpeg on the same frame, from the program's blue, green, red, unused pixels.
void BM_LibjpegWholeFrame(benchmark::State& state) {
  const std::vector<std::uint8_t> bgrx = test::ToBgrx(CardFrame());
  JpegCompressor compressor;
  TMemoryStream stream;
  for (auto _ : state) {
    stream.Clear();
    compressor.Compress(bgrx.data(), kFrameWidthPx, kFrameHeightPx, kFrameWidthPx * 4, stream);
    benchmark::DoNotOptimize(stream.Data());
  }
  state.counters["jpeg_bytes"] = static_cast<double>(stream.Size());
}
BENCHMARK(BM_LibjpegWholeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
