// A real browser, headless Chromium, shows the stream in an <img> on a page, and its screenshot
// shows the card.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/interop/CardCheck.h"
#include "tests/interop/PngFile.h"
#include "tests/interop/StreamUrl.h"
#include "tests/interop/TempDirectory.h"
#include "tests/support/Loopback.h"
#include "tests/support/Process.h"

namespace zv::test {
namespace {

// Chromium is slow to start on a busy machine, more so beside a sanitizer build.
constexpr std::chrono::seconds kBrowserTimeout{60};
// Chromium takes the screenshot once the page has loaded, which an <img> of the stream allows
// after its first part; should that never happen, it gives up waiting after this long and
// takes the screenshot anyway.
constexpr int kPageLoadLimitMs = 15000;

// The image at the page's top-left corner, at its natural size, with no margin or scroll bar
// around it. The grey behind it is on no frame of the card, so an image that is missing,
// smaller or moved shows.
std::string PageShowing(const std::string& url) {
  return "<!DOCTYPE html>\n<html><head><style>\n"
         "html, body { margin: 0; padding: 0; overflow: hidden; background: #808080; }\n"
         "img { display: block; }\n"
         "</style></head>\n<body><img src=\"" +
         url + "\" alt=\"\"></body></html>\n";
}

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

  // A fresh profile, and no background traffic or updates: the only connection the browser
  // makes is the one to the stream.
  const ProcessResult browser =
      RunProcess({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--no-first-run", "--hide-scrollbars",
                  "--user-data-dir=" + (directory.Path() / "profile").string(),
                  "--window-size=640,400", "--timeout=" + std::to_string(kPageLoadLimitMs),
                  "--screenshot=" + screenshot.string(), "file://" + page.string()},
                 kBrowserTimeout);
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
