// A real client, ffmpeg, reads and decodes the stream, and the frames it decodes show the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/FrameCount.h"
#include "tests/system/interop/RawVideoFile.h"
#include "tests/system/interop/StreamUrl.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv::test {
namespace {

TEST(Ffmpeg, ProbeSeesA640By400MotionJpegStream) {
  RunningServer server;
  const ProcessResult probe =
      RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=codec_name,width,height", "-of", "csv=p=0", StreamUrl(server)},
                 kClientTimeout);
  ASSERT_TRUE(probe.started) << "ffprobe is not installed";
  EXPECT_FALSE(probe.timedOut);
  EXPECT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_EQ(probe.out, "mjpeg,640,400\n") << probe.err;
}

// Demuxer options to read the stream with: the defaults, and the one that holds every part to
// the boundary the Content-Type announces.
struct DemuxerOptions {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const DemuxerOptions& options, std::ostream* out) { *out << options.name; }

class FfmpegDecode : public ::testing::TestWithParam<DemuxerOptions> {};

// Every frame decodes with nothing said at warning level, shows the card, and carries its
// number: the client saw the stream from its first frame, in order, without a gap.
TEST_P(FfmpegDecode, DecodesFramesThatShowTheCardInOrder) {
  RunningServer server;
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(FfmpegReadsNumberedCards(StreamUrl(server), directory.Path(), kClientFrames,
                                       GetParam().options));
}

INSTANTIATE_TEST_SUITE_P(
    Options, FfmpegDecode,
    ::testing::Values(DemuxerOptions{"Defaults", {}},
                      DemuxerOptions{"StrictMimeBoundary", {"-strict_mime_boundary", "1"}}),
    [](const ::testing::TestParamInfo<DemuxerOptions>& info) { return info.param.name; });

}  // namespace
}  // namespace zv::test
