// A real client, a GStreamer pipeline, reads and decodes the stream, and the frames it decodes
// show the card, at the card's own format and at others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/StreamOptions.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientFormats.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/RawVideoFile.h"
#include "tests/system/interop/StreamUrl.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv::test {
namespace {

class GstreamerDecode : public ::testing::TestWithParam<ClientFormat> {};

// The pipeline's frames show the card at the server's size, numbered from 1 without a gap.
TEST_P(GstreamerDecode, PipelineDecodesFramesThatShowTheCardInOrder) {
  const ClientFormat& format = GetParam();
  StreamOptions options;
  options.format = format.format;
  RunningServer server(options);
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path output = directory.Path() / "frames.rgb";

  const ProcessResult run = DecodeWithGstreamer(StreamUrl(server), output, format.frames);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(GstreamerSaidNothingWrong(run.err));

  RawVideoFile frames(output, RawPixelFormat::Rgb24PaddedRows, format.format.size.widthPx,
                      format.format.size.heightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, static_cast<std::size_t>(format.frames)));
}

INSTANTIATE_TEST_SUITE_P(Formats, GstreamerDecode, ::testing::ValuesIn(ClientFormats()),
                         [](const ::testing::TestParamInfo<ClientFormat>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zv::test
