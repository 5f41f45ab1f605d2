// Per-frame costs of the stream worker and the frame rate one client receives over loopback:
// the reference path (the whole card drawn, then compressed by libjpeg) and the incremental
// encoder the worker uses, at the clock steps of a fast reader (same or next millisecond) and a
// paced one (40 ms).
//   cmake --preset release && cmake --build --preset release && build/release/bench/frame_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "encoder/DiscMcus.h"
#include "encoder/TextMcuCache.h"
#include "http/WireFormat.h"
#include "net/Socket.h"
#include "server/THTTPServer.h"
#include "testcard/CardGeometry.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"
#include "testing/TJPEGImage.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"
#include "ui/ConsoleUi.h"

namespace zv {
namespace {

void BM_DrawTestCard(benchmark::State& state) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  for (auto _ : state) {
    DrawTestCard(bitmap, tick, frame, 2345678);
    tick += 17;
    ++frame;
  }
}
BENCHMARK(BM_DrawTestCard)->Unit(benchmark::kMicrosecond);

void BM_AssignAndCompress(benchmark::State& state) {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  DrawTestCard(bitmap, 123456, 789, 2345678);
  TJPEGImage image;
  TMemoryStream stream;
  for (auto _ : state) {
    image.Assign(bitmap);
    image.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Data());
    state.counters["jpeg_bytes"] = static_cast<double>(stream.Size());
    stream.Clear();
  }
}
BENCHMARK(BM_AssignAndCompress)->Unit(benchmark::kMicrosecond);

// What the texts' shared MCU cache of the default format found during a run, from the totals
// before it: the share of lookups that found their code, and the generations dropped.
class TextCacheCounters {
 public:
  TextCacheCounters() : before_(CardCodec::Default().TextMcus().Totals()) {}

  void Report(benchmark::State& state) const {
    const TextMcuCache::Counts after = CardCodec::Default().TextMcus().Totals();
    const auto hits = static_cast<double>(after.hits - before_.hits);
    const auto lookups = hits + static_cast<double>(after.misses - before_.misses);
    state.counters["cache_hit_rate"] = lookups > 0 ? hits / lookups : 0.0;
    state.counters["cache_lookups"] = lookups;
    state.counters["cache_drops"] = static_cast<double>(after.drops - before_.drops);
    state.counters["cache_kib"] = static_cast<double>(after.bytes) / 1024.0;
  }

 private:
  TextMcuCache::Counts before_;
};

// The incremental encoder's three steps for one frame, the clock advancing by range(0) ms.
void BM_CardEncoderFrame(benchmark::State& state) {
  CardEncoder card;
  TMemoryStream stream;
  const auto stepMs = static_cast<std::uint32_t>(state.range(0));
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  const TextCacheCounters cache;
  for (auto _ : state) {
    card.Draw(tick, frame, 2345678);
    card.Code();
    card.Save(stream);
    benchmark::DoNotOptimize(stream.Data());
    state.counters["jpeg_bytes"] = static_cast<double>(stream.Size());
    tick += stepMs;
    ++frame;
  }
  cache.Report(state);
}
BENCHMARK(BM_CardEncoderFrame)->Arg(0)->Arg(1)->Arg(40)->Unit(benchmark::kMicrosecond);

// Paced connections of one format drawing at the same ticks, as streams at 25 fps whose frames
// fall due in the same millisecond do: range(0) connections per thread, each with its own frame
// number and rate, all at one tick, then the clock moves on by range(1) ms. An iteration is one
// frame of one connection. Every thread runs its own connections over the same ticks, and all
// share the format's cache of text MCUs, whose hit rate is reported.
void BM_ConnectionsAtOneTick(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto stepMs = static_cast<std::uint32_t>(state.range(1));
  std::vector<std::unique_ptr<CardEncoder>> cards;
  std::vector<TMemoryStream> streams(count);
  std::vector<std::int32_t> frames(count);
  std::vector<std::int32_t> rates(count);
  for (std::size_t c = 0; c < count; ++c) {
    cards.push_back(std::make_unique<CardEncoder>());
    // Connections opened at different times: numbers far apart, rates a little apart.
    frames[c] = static_cast<std::int32_t>(1 + 7919 * (c + 64 * state.thread_index()));
    rates[c] = static_cast<std::int32_t>(2345678 + 1013 * c);
  }
  std::uint32_t tick = 500000;
  std::size_t next = 0;
  const TextCacheCounters cache;
  for (auto _ : state) {
    cards[next]->Draw(tick, frames[next], rates[next]);
    cards[next]->Code();
    cards[next]->Save(streams[next]);
    benchmark::DoNotOptimize(streams[next].Data());
    ++frames[next];
    if (++next == count) {
      next = 0;
      tick += stepMs;
    }
  }
  if (state.thread_index() == 0) cache.Report(state);
}
BENCHMARK(BM_ConnectionsAtOneTick)
    ->Args({16, 40})
    ->Args({256, 40})
    ->Args({256, 1})
    ->Threads(1)
    ->Threads(2)
    ->Unit(benchmark::kMicrosecond);

// A connection's first frame: a new encoder, whose every text MCU is drawn and coded, and the
// whole file written. The disc's shared codes are made before the measurement.
void BM_FirstFrame(benchmark::State& state) {
  {
    CardEncoder warm;
    warm.Draw(123456, 1, 0);
    warm.Code();
  }
  TMemoryStream stream;
  for (auto _ : state) {
    CardEncoder card;
    card.Draw(123456, 1, 0);
    card.Code();
    card.Save(stream);
    benchmark::DoNotOptimize(stream.Data());
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);

// The disc's shared codes: every position it takes in one turn, coded once. Reports how many
// positions there are and the memory their codes take together.
void BM_DiscCodesOfATurn(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t bytes = 0;
    std::set<const DiscMcus*> positions;
    const CardCodec& codec = CardCodec::Default();
    for (std::uint32_t tick = 0; tick < 6284; ++tick) {
      const std::shared_ptr<const DiscMcus> codes =
          codec.Discs().Find(DiscPointsAt(codec.Geometry().Places(), tick));
      if (positions.insert(codes.get()).second) bytes += codes->Bytes();
    }
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["shared_kib"] = static_cast<double>(bytes) / 1024.0;
  }
}
BENCHMARK(BM_DiscCodesOfATurn)->Unit(benchmark::kMillisecond)->Iterations(1);

// Part assembly: the head of a part for a JPEG of a typical size.
void BM_PartHead(benchmark::State& state) {
  std::size_t length = 22000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PartHead(PartPrefix::CrLf, length));
    ++length;
  }
}
BENCHMARK(BM_PartHead);

// A loopback connection whose far end a thread reads and throws away as fast as it can, until
// the connection is shut down.
class DrainedConnection {
 public:
  DrainedConnection()
      : reader_(listener_.Port()), connection_(Accept(listener_.Socket()).value), drain_([this] {
          char chunk[1 << 16];
          while (::recv(reader_.Socket().Get(), chunk, sizeof chunk, 0) > 0) {
          }
        }) {}
  ~DrainedConnection() {
    ::shutdown(connection_.Get(), SHUT_RDWR);
    drain_.join();
  }
  DrainedConnection(const DrainedConnection&) = delete;
  DrainedConnection& operator=(const DrainedConnection&) = delete;

  [[nodiscard]] const FileDescriptor& Connection() const { return connection_; }

 private:
  const test::TestListener listener_;
  test::LoopbackClient reader_;
  FileDescriptor connection_;
  std::thread drain_;
};

// Draw, assign, compress and the two sends, into a loopback connection drained by a thread.
void BM_WholeFrame(benchmark::State& state) {
  DrainedConnection drained;
  const FileDescriptor& connection = drained.Connection();

  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);
  TJPEGImage image;
  TMemoryStream stream;
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  const auto sendAll = [&](const void* data, std::size_t length) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
      const SysResult<std::size_t> sent = Send(connection, bytes, length);
      if (!sent.ok()) return;
      bytes += sent.value;
      length -= sent.value;
    }
  };
  for (auto _ : state) {
    DrawTestCard(bitmap, tick, frame, 2345678);
    image.Assign(bitmap);
    image.SaveToStream(stream);
    const std::string head = PartHead(PartPrefix::CrLf, stream.Size());
    sendAll(head.data(), head.size());
    sendAll(stream.Data(), stream.Size());
    stream.Clear();
    tick += 17;
    ++frame;
  }
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMicrosecond);

// The incremental encoder and the part sent with one call, as the worker does, a fast reader's
// clock step of 1 ms at most, into a loopback connection drained by a thread.
void BM_WholeFrameIncremental(benchmark::State& state) {
  DrainedConnection drained;
  const FileDescriptor& connection = drained.Connection();
  CardEncoder card;
  TMemoryStream stream;
  std::uint32_t tick = 123456;
  std::int32_t frame = 1;
  for (auto _ : state) {
    card.Draw(tick, frame, 2345678);
    card.Code();
    card.Save(stream);
    const std::string head = PartHead(PartPrefix::CrLf, stream.Size());
    SendPiece pieces[] = {{head.data(), head.size()}, {stream.Data(), stream.Size()}};
    const std::size_t left = head.size() + stream.Size();
    const SysResult<std::size_t> sent = SendPieces(connection, pieces, 2);
    if (!sent.ok() || sent.value != left) {
      state.SkipWithError("short send");
      break;
    }
    tick += frame % 8 == 0 ? 1 : 0;
    ++frame;
  }
}
BENCHMARK(BM_WholeFrameIncremental)->Unit(benchmark::kMicrosecond);

// Frames per second that one client of a running server receives.
void BM_OneClientFrameRate(benchmark::State& state) {
  IgnoreSigPipe();
  ConsoleUi ui;
  THTTPServer server(ui, 0);
  server.Start();
  const std::uint16_t port = server.WaitUntilListening().value_or(0);
  test::LoopbackClient client(port);
  std::string head;
  test::ReadResponseHead(client, head);
  test::StreamPart part;
  for (auto _ : state) {
    if (!test::ReadPart(client, part)) {
      state.SkipWithError("stream ended");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  client.Close();
  server.Stop();
}
BENCHMARK(BM_OneClientFrameRate)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
