// A real client, a GStreamer pipeline, reads and decodes the stream, and the frames it decodes
// show the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// The pipeline's frames show the card, numbered from 1 without a gap.
TEST(Gstreamer, PipelineDecodesFramesThatShowTheCardInOrder) {
  RunningServer server;
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path output = directory.Path() / "frames.rgb";

  const ProcessResult run = DecodeWithGstreamer(StreamUrl(server), output, kClientFrames);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(GstreamerSaidNothingWrong(run.err));

  RawVideoFile frames(output, RawPixelFormat::Rgb24, kFrameWidthPx, kFrameHeightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, kClientFrames));
}

}  // namespace
}  // namespace zv::test
