// What reading the request costs a connection, and how many snapshots one client gets over
// loopback. The reading happens only with an HTTP option; the stream without options is the
// baseline it is compared with.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <string_view>

#include "http/HttpRequestParser.h"
#include "http/RequestReader.h"
#include "server/StreamOptions.h"
#include "tests/support/Loopback.h"

namespace zv {
namespace {

// What ffmpeg sends for a stream.
constexpr std::string_view kRequest =
    "GET /video HTTP/1.1\r\nUser-Agent: Lavf/59.27.100\r\nAccept: */*\r\nRange: bytes=0-\r\n"
    "Connection: close\r\nHost: 127.0.0.1:8082\r\nIcy-MetaData: 1\r\n\r\n";

void BM_ParseRequestHead(benchmark::State& state) {
  for (auto _ : state) {
    HttpRequestParser parser;
    benchmark::DoNotOptimize(parser.Feed(kRequest));
  }
}
BENCHMARK(BM_ParseRequestHead);

// The whole reading as a worker does it, on a connected socket pair: wait, receive, parse.
void BM_ReadRequestHead(benchmark::State& state) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  const FileDescriptor client(ends[0]);
  const FileDescriptor server(ends[1]);
  for (auto _ : state) {
    if (::send(client.Get(), kRequest.data(), kRequest.size(), 0) !=
        static_cast<ssize_t>(kRequest.size())) {
      state.SkipWithError("send failed");
      return;
    }
    const RequestRead read = ReadRequestHead(server, kRequestTimeLimit);
    if (read.end != RequestEnd::Complete) {
      state.SkipWithError("head not complete");
      return;
    }
  }
}
BENCHMARK(BM_ReadRequestHead);

StreamOptions WithSnapshot() {
  StreamOptions options;
  options.http.snapshotPath = std::string("/s.jpg");
  return options;
}

// Connect, ask, and read the stream's response head and first part: without options (0) the
// server sends at once; with one (1) it reads the request first.
void BM_FirstPartOfAConnection(benchmark::State& state) {
  test::RunningServer server(state.range(0) == 0 ? StreamOptions{} : WithSnapshot());
  for (auto _ : state) {
    test::LoopbackClient client(server.Port());
    std::string head;
    test::StreamPart part;
    if (!client.SendAll(kRequest) || !test::ReadResponseHead(client, head) ||
        !test::ReadPart(client, part)) {
      state.SkipWithError("no first part");
      return;
    }
  }
}
BENCHMARK(BM_FirstPartOfAConnection)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One client asking for snapshots one after another, each on its own connection, as a
// home-automation poller does: items per second is the snapshot rate it gets.
void BM_SnapshotRate(benchmark::State& state) {
  test::RunningServer server(WithSnapshot());
  std::size_t bytes = 0;
  for (auto _ : state) {
    test::LoopbackClient client(server.Port());
    std::string reply;
    if (!client.SendAll("GET /s.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") ||
        !client.ReadToEnd(reply)) {
      state.SkipWithError("no snapshot");
      return;
    }
    bytes += reply.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SnapshotRate)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zv

BENCHMARK_MAIN();
