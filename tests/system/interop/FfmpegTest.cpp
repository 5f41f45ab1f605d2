// A real client, ffmpeg, reads and decodes the stream, and the frames it decodes show the card,
// at the card's own format and at others.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "server/StreamOptions.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/ClientFormats.h"
#include "tests/system/interop/ClientRuns.h"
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

// Demuxer options to read the stream with, and the format of the server's frames: the defaults,
// and the option that holds every part to the boundary the Content-Type announces, at the card's
// own format; the defaults at the other formats.
struct DemuxerOptions {
  std::string name;
  std::vector<std::string> options;
  ClientFormat format;
};

void PrintTo(const DemuxerOptions& options, std::ostream* out) { *out << options.name; }

std::vector<DemuxerOptions> DemuxerCases() {
  std::vector<DemuxerOptions> cases{
      {"Defaults", {}, DefaultClientFormat()},
      {"StrictMimeBoundary", {"-strict_mime_boundary", "1"}, DefaultClientFormat()}};
  for (const ClientFormat& format : OtherClientFormats()) {
    cases.push_back({std::string("Defaults") + format.name, {}, format});
  }
  return cases;
}

class FfmpegDecode : public ::testing::TestWithParam<DemuxerOptions> {};

// Every frame decodes with nothing said at warning level, shows the card at the server's size,
// and carries its number: the client saw the stream from its first frame, in order, without a
// gap.
TEST_P(FfmpegDecode, DecodesFramesThatShowTheCardInOrder) {
  const ClientFormat& format = GetParam().format;
  StreamOptions options;
  options.format = format.format;
  RunningServer server(options);
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(FfmpegReadsNumberedCards(StreamUrl(server), directory.Path(), format.frames,
                                       GetParam().options, {}, format.format.size));
}

INSTANTIATE_TEST_SUITE_P(Options, FfmpegDecode, ::testing::ValuesIn(DemuxerCases()),
                         [](const ::testing::TestParamInfo<DemuxerOptions>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace zv::test
