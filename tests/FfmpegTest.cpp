// A real client, ffmpeg, reads and decodes the stream.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Loopback.h"
#include "tests/support/Process.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kClientTimeout{120};

std::string StreamUrl(const RunningServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

TEST(Ffmpeg, ProbeSeesA640By400MotionJpegStream) {
  RunningServer server;
  const ProcessResult probe = RunProcess(
      {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
       "stream=codec_name,width,height", "-of", "csv=p=0", StreamUrl(server)},
      kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_FALSE(probe.timedOut);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "mjpeg,640,400\n") << probe.err;
}

TEST(Ffmpeg, DecodesAHundredFramesWithoutError) {
  RunningServer server;
  const ProcessResult decode = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-i",
                                           StreamUrl(server), "-frames:v", "100", "-f",
                                           "framemd5", "-"},
                                          kClientTimeout);
  ASSERT_TRUE(decode.started) << "ffmpeg is not installed";
  EXPECT_FALSE(decode.timedOut);
  EXPECT_EQ(decode.exitCode, 0);
  EXPECT_EQ(decode.err, "");
  // framemd5 prints one line per decoded frame, each giving its size in bytes: 640 x 400 in
  // the decoder's 4:2:0 output is 384000 bytes.
  int frames = 0;
  std::istringstream lines(decode.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_NE(line.find(" 384000, "), std::string::npos) << line;
    ++frames;
  }
  EXPECT_EQ(frames, 100) << decode.out.substr(0, 2000);
}

}  // namespace
}  // namespace zv::test
