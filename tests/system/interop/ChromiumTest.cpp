// A real browser, headless Chromium, shows the stream in an <img> on a page, and its screenshot
// shows the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/CardCheck.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/PngFile.h"
#include "tests/system/interop/StreamUrl.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv::test {
namespace {

TEST(Chromium, ImageOnAPageShowsTheCard) {
  RunningServer server;
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(ChromiumShowsTheCard(StreamUrl(server), directory.Path()));
}

}  // namespace
}  // namespace zv::test
