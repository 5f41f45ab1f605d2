// The sending floor serves a well-formed stream whose every part is the one file it was given,
// to the load client as to a plain reader, and ends its connections when it is destroyed.
#include "bench/load/SendFloor.h"

#include <gtest/gtest.h>

#include <string>

#include "bench/load/LoadRun.h"
#include "tests/support/Loopback.h"

namespace zv::load {
namespace {

// A file that the parsers take for a JPEG: FF D8 first and FF D9 last.
std::string FakeJpeg(std::size_t size) {
  std::string jpeg(size, 'x');
  jpeg[0] = '\xFF';
  jpeg[1] = '\xD8';
  jpeg[size - 2] = '\xFF';
  jpeg[size - 1] = '\xD9';
  for (std::size_t i = 2; i + 2 < size; ++i) jpeg[i] = static_cast<char>('a' + i % 26);
  return jpeg;
}

TEST(SendFloorTest, EveryPartIsTheSameFile) {
  const std::string jpeg = FakeJpeg(21000);
  const SendFloor floor(jpeg);
  ASSERT_NE(floor.Port(), 0);
  test::LoopbackClient client(floor.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.SendAll("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::string head;
  ASSERT_TRUE(test::ReadResponseHead(client, head));
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    test::StreamPart part;
    ASSERT_TRUE(test::ReadPart(client, part));
    EXPECT_EQ(std::string(part.jpeg.begin(), part.jpeg.end()), jpeg);
  }
}

TEST(SendFloorTest, TheLoadClientReadsItsStreamWithoutAnError) {
  const SendFloor floor(FakeJpeg(21000));
  ASSERT_NE(floor.Port(), 0);
  LoadOptions options;
  options.ports = {floor.Port()};
  options.clients = 2;
  options.seconds = 0.3;
  LoadRun run(options);
  const LoadResults results = run.Run();

  EXPECT_FALSE(results.Failed()) << results.firstError;
  ASSERT_EQ(results.framesPerClient.size(), 2u);
  for (const std::int64_t frames : results.framesPerClient) EXPECT_GE(frames, 2);
}

}  // namespace
}  // namespace zv::load
