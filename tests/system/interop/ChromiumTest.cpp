// A real browser, headless Chromium, shows the stream in an <img> on a page, and its screenshot
// shows the card, at the card's own format and at others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "server/StreamOptions.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/ClientFormats.h"
#include "tests/system/interop/ClientRuns.h"
#include "tests/system/interop/StreamUrl.h"
#include "tests/system/interop/TempDirectory.h"

namespace zv::test {
namespace {

class ChromiumShows : public ::testing::TestWithParam<ClientFormat> {};

// In a window of the frames' size, the image fills the screenshot, which shows the card at that
// size.
TEST_P(ChromiumShows, ImageOnAPageShowsTheCard) {
  StreamOptions options;
  options.format = GetParam().format;
  RunningServer server(options);
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  EXPECT_TRUE(ChromiumShowsTheCard(StreamUrl(server), directory.Path(), options.format.size));
}

INSTANTIATE_TEST_SUITE_P(Formats, ChromiumShows, ::testing::ValuesIn(ClientFormats()),
                         [](const ::testing::TestParamInfo<ClientFormat>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zv::test
