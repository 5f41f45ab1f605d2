// Whatever a client sends, or keeps sending, it gets the same stream, and none of it reaches
// the server's memory: the server never reads, so what a client sends waits in the kernel's
// buffers until they are full, and then the sender waits too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/system/load/BoundedSender.h"
#include "tests/system/load/Gauges.h"
#include "tests/system/load/LoadScale.h"
#include "tests/system/load/StreamChecks.h"

namespace zv::test {
namespace {

constexpr std::chrono::milliseconds kSendingTime{3000};
constexpr std::size_t kChunkBytes = 64 * 1024;
// A server that read what it is sent into memory would grow by far more than this.
constexpr std::size_t kMemoryMarginKiB = 32 * 1024;

// What one client sends: a prefix, then a chunk over and over, `totalBytes` in all.
struct Input {
  const char* name;
  std::string prefix;
  std::string chunk;
  std::uint64_t totalBytes;
};

std::string RandomBytes(std::size_t count) {
  // The same garbage on every run, so that a failure can be replayed.
  std::mt19937 generator(20240601);  // NOLINT(cert-msc51-cpp)
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

std::vector<Input> BadInputs() {
  std::string chunkedBody;
  while (chunkedBody.size() + 4096 < kChunkBytes) {
    chunkedBody += "1000\r\n" + std::string(4096, 'x') + "\r\n";
  }
  return {
      {"nothing", "", "", 0},
      // A request line that never ends.
      {"64 MiB request line", "GET /", std::string(kChunkBytes, 'a'), std::uint64_t{64} << 20},
      {"8 MiB of binary garbage", "", RandomBytes(kChunkBytes), std::uint64_t{8} << 20},
      // A request whose chunked body goes on until the test stops it.
      {"endless chunked request",
       "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       chunkedBody, std::numeric_limits<std::uint64_t>::max()},
  };
}

struct ClientOutcome {
  std::string name;
  std::uint64_t bytesSent = 0;
  long long partsWhileSending = 0;
};

struct Memory {
  std::size_t residentKiB;
  std::size_t liveHeapKiB;
  std::size_t checkedKiB;
};

Memory MeasureMemory() { return {ResidentKiB(), LiveHeapKiB(), CheckedMemoryKiB()}; }

// Connects one client per input, sends each its input while reading its stream, then checks
// two more parts of every stream. Returns the memory with all of them still connected.
Memory RunClients(std::uint16_t port, const std::vector<Input>& inputs,
                  std::vector<ClientOutcome>& outcomes) {
  std::vector<std::unique_ptr<LoopbackClient>> clients;
  std::vector<std::unique_ptr<BoundedSender>> senders;
  outcomes.clear();
  for (const Input& input : inputs) {
    clients.push_back(std::make_unique<LoopbackClient>(port));
    EXPECT_TRUE(clients.back()->Connected()) << input.name;
    senders.push_back(input.totalBytes == 0 ? nullptr
                                            : std::make_unique<BoundedSender>(
                                                  clients.back()->Socket(), input.prefix,
                                                  input.chunk, input.totalBytes, kSendingTime));
    outcomes.push_back({input.name});
  }
  // Each stream must go on while its client sends.
  std::vector<bool> broken(inputs.size(), false);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string head;
    broken[i] = !ReadResponseHead(*clients[i], head) || head != ResponseHead();
  }
  const auto readUntil = std::chrono::steady_clock::now() + kSendingTime;
  while (std::chrono::steady_clock::now() < readUntil &&
         std::count(broken.begin(), broken.end(), false) > 0) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      StreamPart part;
      if (broken[i]) continue;
      broken[i] = !ReadPart(*clients[i], part);
      if (!broken[i]) ++outcomes[i].partsWhileSending;
    }
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (senders[i]) {
      senders[i]->Join();
      outcomes[i].bytesSent = senders[i]->BytesSent();
    }
    EXPECT_FALSE(broken[i]) << inputs[i].name << ": the stream broke while the client sent";
    StreamPart part;
    for (int p = 0; p < 2 && !broken[i]; ++p) {
      broken[i] = !ReadPart(*clients[i], part);
      EXPECT_FALSE(broken[i]) << inputs[i].name << ": the stream broke after the client sent";
      EXPECT_TRUE(broken[i] || IsValidPart(part, PartPrefix::CrLf)) << inputs[i].name;
    }
  }
  return MeasureMemory();
}

TEST(BadInput, AnythingSentGetsTheSameStreamAndNoMemory) {
  RunningServer server;
  ASSERT_NE(server.Port(), 0);
  const std::size_t threadsIdle = CountThreads();
  const std::vector<Input> inputs = BadInputs();

  // As many quiet clients first: the memory that as many streams take anyway.
  std::vector<ClientOutcome> outcomes;
  const Memory quiet =
      RunClients(server.Port(), std::vector<Input>(inputs.size(), inputs.front()), outcomes);
  ASSERT_TRUE(WaitUntil([&] { return CountThreads() <= threadsIdle; }, kSettleTimeout));

  const Memory bad = RunClients(server.Port(), inputs, outcomes);
  ASSERT_TRUE(WaitUntil([&] { return CountThreads() <= threadsIdle; }, kSettleTimeout));
  const Memory after = MeasureMemory();

  for (const ClientOutcome& outcome : outcomes) {
    std::printf("bad input: %-24s sent %9llu bytes in %lld ms, meanwhile read %lld parts\n",
                outcome.name.c_str(), static_cast<unsigned long long>(outcome.bytesSent),
                static_cast<long long>(kSendingTime.count()), outcome.partsWhileSending);
    EXPECT_GT(outcome.partsWhileSending, 0) << outcome.name;
  }
  for (const auto& [phase, memory] :
       {std::pair{"with as many quiet clients", quiet}, std::pair{"with the clients above", bad},
        std::pair{"once all have gone", after}}) {
    std::printf("bad input: resident %zu KiB, live heap %zu KiB %s\n", memory.residentKiB,
                memory.liveHeapKiB, phase);
  }
  EXPECT_LE(bad.checkedKiB, quiet.checkedKiB + kMemoryMarginKiB) << CheckedMemoryName();
  EXPECT_LE(after.checkedKiB, quiet.checkedKiB + kMemoryMarginKiB) << CheckedMemoryName();
  EXPECT_TRUE(server.Ui().Messages().empty());

  LoopbackClient fresh(server.Port());
  EXPECT_TRUE(ReadsValidStream(fresh, 2));
}

}  // namespace
}  // namespace zv::test
