// A real browser, headless Chromium, shows the stream in an <img> on a page, and its screenshot
// shows the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/interop/CardCheck.h"
#include "tests/interop/ClientRuns.h"
#include "tests/interop/PngFile.h"
#include "tests/interop/StreamUrl.h"
#include "tests/interop/TempDirectory.h"
#include "tests/support/Loopback.h"
#include "tests/support/Process.h"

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
