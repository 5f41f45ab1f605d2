// A real client, a GStreamer pipeline, reads and decodes the stream, and the frames it decodes
// show the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/Constants.h"
#include "tests/interop/CardCheck.h"
#include "tests/interop/FrameCount.h"
#include "tests/interop/RawVideoFile.h"
#include "tests/interop/StreamUrl.h"
#include "tests/interop/TempDirectory.h"
#include "tests/support/Loopback.h"
#include "tests/support/Process.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kClientTimeout{120};

// multipartdemux takes the boundary from the Content-Type that souphttpsrc passes on, so a
// wrong or missing boundary would leave it with nothing to split. identity ends the stream
// after a fixed number of decoded frames; it lets through one fewer than its count, and -e
// lets that end reach the file before gst-launch exits.
TEST(Gstreamer, PipelineDecodesFramesThatShowTheCardInOrder) {
  RunningServer server;
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path output = directory.Path() / "frames.rgb";

  const ProcessResult run =
      RunProcess({"gst-launch-1.0", "-q", "-e", "souphttpsrc", "location=" + StreamUrl(server), "!",
                  "multipartdemux", "!", "jpegdec", "!", "identity",
                  "eos-after=" + std::to_string(kClientFrames + 1), "!", "videoconvert", "!",
                  "video/x-raw,format=RGB", "!", "filesink", "location=" + output.string()},
                 kClientTimeout);
  ASSERT_TRUE(run.started) << "gst-launch-1.0 is not installed";
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // -q leaves only what went wrong: GStreamer's warnings and errors, and GLib's criticals.
  for (const std::string_view word : {"WARN", "ERROR", "CRITICAL"}) {
    EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
  }

  RawVideoFile frames(output, RawPixelFormat::Rgb24, kFrameWidthPx, kFrameHeightPx);
  EXPECT_TRUE(ShowsNumberedCards(frames, kClientFrames));
}

}  // namespace
}  // namespace zv::test
