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
  const std::filesystem::path page = directory.Path() / "page.html";
  const std::filesystem::path screenshot = directory.Path() / "screenshot.png";
  {
    std::ofstream out(page);
    out << PageShowing(StreamUrl(server));
    ASSERT_TRUE(out.good());
  }

  const ProcessResult browser =
      RunHeadlessChromium(directory.Path() / "profile",
                          {"--screenshot=" + screenshot.string(), "file://" + page.string()});
  ASSERT_TRUE(browser.started) << "chromium is not installed";
  ASSERT_FALSE(browser.timedOut) << browser.err;
  // Chromium logs its failures to reach D-Bus and the like on its error output whatever
  // happens, so that is not checked; the screenshot is what counts.
  EXPECT_EQ(browser.exitCode, 0) << browser.err;

  const DecodedImage shot = ReadPng(screenshot);
  ASSERT_TRUE(shot.ok) << shot.error << "\n" << browser.err;
  EXPECT_TRUE(ShowsTestCard(shot));
}

}  // namespace
}  // namespace zv::test
