// The main window of the real program on a virtual X server without a window manager: where it
// is, what a window manager may do with it, the link, the report of a port already taken, and
// what closing it does to the process and its clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <csignal>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationTitle.h"
#include "common/Constants.h"
#include "platform/Socket.h"
#include "tests/support/Loopback.h"
#include "tests/support/Process.h"
#include "tests/support/TestListener.h"
#include "tests/window/AddressLine.h"
#include "tests/window/BackgroundProcess.h"
#include "tests/window/ChildEnvironment.h"
#include "tests/window/Deadlines.h"
#include "tests/window/StandInOpener.h"
#include "tests/window/XProbe.h"
#include "tests/window/XvfbServer.h"

namespace zv::test {
namespace {

// The window names the port it listens on; the tests let the system choose it.
std::string Caption(std::uint16_t port) { return "Zembroview " + std::to_string(port); }
constexpr int kLeft = 514;
constexpr int kTop = 248;
constexpr int kClientWidth = 355;
constexpr int kClientHeight = 104;
// Where the address label sits in the client area.
constexpr int kLinkLeft = 16;
constexpr int kLinkTop = 40;

// _MOTIF_WM_HINTS, as window managers read it: which of its fields are set, and the bits of its
// functions and decorations fields.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncAll = 1L << 0;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorMinimize = 1L << 5;
constexpr long kMwmDecorMaximize = 1L << 6;

// The link is the only blue text of the window; its solid pixels, away from the anti-aliased
// edges of the letters, mark where it is drawn.
bool IsLinkBlue(const XRgb& pixel) {
  return pixel.blue >= 192 && pixel.red <= 96 && pixel.green <= 96;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.Running()) << "Xvfb did not start";
    ASSERT_TRUE(opener_.Ready());
    probe_ = std::make_unique<XProbe>(xvfb_.DisplayName());
    ASSERT_TRUE(probe_->Connected());
  }

  // Starts the program on `port` on the test's display, with the stand-in opener first on its
  // PATH and the box reporter loaded into GTK; `extra` options follow --port. False if it could
  // not be started.
  [[nodiscard]] bool StartApp(std::uint16_t port, const std::vector<std::string>& extra = {}) {
    ChildEnvironment environment;
    environment.Set("DISPLAY", xvfb_.DisplayName());
    environment.Unset("WAYLAND_DISPLAY");
    environment.Set("GDK_BACKEND", "x11");
    environment.Set("PATH", opener_.Directory() + ":" + environment.Get("PATH"));
    environment.Set("GTK_MODULES", ZV_BOX_REPORT_MODULE);
    // No accessibility bus and no settings daemon run here; without these GTK looks for them.
    environment.Set("NO_AT_BRIDGE", "1");
    environment.Set("GSETTINGS_BACKEND", "memory");
    std::vector<std::string> argv{ZV_WINDOW_TEST_APP, "--port", std::to_string(port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    app_ = std::make_unique<BackgroundProcess>(argv, environment.Entries());
    return app_->Started();
  }

  // The one shown window captioned `caption`; nothing if none came, or if the program ended
  // first.
  std::optional<XWindowId> WaitForShown(const std::string& caption) {
    std::optional<XWindowId> found;
    WaitUntil(
        [&] {
          const std::vector<XWindowId> shown = probe_->FindShown(caption);
          if (shown.size() == 1) found = shown.front();
          return found.has_value() || !app_->Running();
        },
        kStartTimeout);
    return found;
  }

  // Reads the address line and returns the port it names; 0 if none came.
  std::uint16_t ListeningPort() {
    const std::optional<std::string> line = app_->WaitForLine(
        [](const std::string& text) { return PortOfAddressLine(text).has_value(); }, kStartTimeout);
    return line ? PortOfAddressLine(*line).value_or(0) : 0;
  }

  // The box around the link's drawn text, once the window has been drawn.
  std::optional<XPixelBox> LinkText(XWindowId window) {
    std::optional<XPixelBox> box;
    WaitUntil([&] { return (box = probe_->FindPixels(window, IsLinkBlue)).has_value(); },
              kStartTimeout);
    return box;
  }

  // Clicks (x, y) of the window. If `opens`, waits until the opener has run once more.
  void ClickAndExpect(XWindowId window, int x, int y, bool opens) {
    const std::size_t before = opener_.Runs().size();
    probe_->Click(window, x, y);
    if (opens) {
      EXPECT_TRUE(WaitUntil([&] { return opener_.Runs().size() > before; }, kEventTimeout))
          << "no opener run after a click at (" << x << ", " << y << ")";
    }
  }

  XvfbServer xvfb_;
  StandInOpener opener_;
  std::unique_ptr<XProbe> probe_;
  // Declared last, so that the program ends before its display does.
  std::unique_ptr<BackgroundProcess> app_;
};

TEST_F(WindowTest, AppearsAtItsPlaceWithAFixedSizeAndCanOnlyBeMovedAndClosed) {
  ASSERT_TRUE(StartApp(0));
  const std::uint16_t port = ListeningPort();
  ASSERT_NE(port, 0) << "no address line";
  const std::optional<XWindowId> window = WaitForShown(Caption(port));
  ASSERT_TRUE(window.has_value()) << "no window captioned " << Caption(port);

  const std::optional<XWindowGeometry> geometry = probe_->Geometry(*window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->x, kLeft);
  EXPECT_EQ(geometry->y, kTop);
  EXPECT_EQ(geometry->width, kClientWidth);
  EXPECT_EQ(geometry->height, kClientHeight);

  const std::optional<XSizeLimits> limits = probe_->NormalHintLimits(*window);
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->minWidth, kClientWidth);
  EXPECT_EQ(limits->maxWidth, kClientWidth);
  EXPECT_EQ(limits->minHeight, kClientHeight);
  EXPECT_EQ(limits->maxHeight, kClientHeight);

  // flags, functions, decorations, input mode, status.
  const std::vector<long> motif = probe_->Cardinals(*window, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  ASSERT_NE(motif[0] & kMwmHintsFunctions, 0);
  EXPECT_EQ(motif[1] & ~kMwmFuncAll, kMwmFuncMove | kMwmFuncClose);
  EXPECT_EQ(motif[1] & kMwmFuncAll, 0) << "with this bit, the listed functions are removed";
  // Nor may a window manager draw buttons for them.
  ASSERT_NE(motif[0] & kMwmHintsDecorations, 0);
  EXPECT_EQ(motif[2] & (kMwmDecorMinimize | kMwmDecorMaximize), 0);

  EXPECT_EQ(probe_->AtomNames(*window, "_NET_WM_WINDOW_TYPE"),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
}

TEST_F(WindowTest, AClickOnTheAddressOpensItAndAClickBesideItDoesNot) {
  ASSERT_TRUE(StartApp(0));
  const std::uint16_t port = ListeningPort();
  ASSERT_NE(port, 0) << "no address line";
  const std::optional<XWindowId> window = WaitForShown(Caption(port));
  ASSERT_TRUE(window.has_value());
  const std::optional<XPixelBox> link = LinkText(*window);
  ASSERT_TRUE(link.has_value()) << "the link was not drawn";
  // The text starts where the label does, and is one line of a few dozen characters.
  EXPECT_GE(link->left, kLinkLeft);
  EXPECT_LE(link->left, kLinkLeft + 8);
  EXPECT_GE(link->top, kLinkTop);
  EXPECT_LE(link->top, kLinkTop + 10);
  EXPECT_GT(link->right - link->left, 60);
  EXPECT_LT(link->bottom - link->top, 30);

  const int middleX = (link->left + link->right) / 2;
  const int middleY = (link->top + link->bottom) / 2;
  struct Point {
    const char* where;
    int x;
    int y;
    bool opens;
  };
  // The clicks that must not open come first: had one of them opened, its run would be in the
  // record before the last expected one is.
  const Point points[] = {
      {"right of the link", link->right + 40, middleY, false},
      {"on the line above", middleX, kLinkTop - 12, false},
      {"left end", link->left + 1, middleY, true},
      {"middle", middleX, middleY, true},
      {"right end", link->right - 1, middleY, true},
      {"top edge", middleX, link->top + 1, true},
      {"bottom edge", middleX, link->bottom - 1, true},
  };
  std::size_t expectedRuns = 0;
  for (const Point& point : points) {
    SCOPED_TRACE(point.where);
    ASSERT_LT(point.x, kClientWidth);
    ClickAndExpect(*window, point.x, point.y, point.opens);
    if (point.opens) ++expectedRuns;
  }
  // The link is the address of the port the system chose.
  EXPECT_EQ(opener_.Runs(),
            std::vector<std::string>(
                expectedRuns, StandInOpener::RunWith("http://127.0.0.1:" + std::to_string(port))));
}

TEST_F(WindowTest, APortAlreadyTakenShowsABindErrorBoxAndTheWindowStays) {
  // The test's own listener holds the port, without address reuse.
  const TestListener taken;
  ASSERT_TRUE(taken.Listening());
  const std::uint16_t port = taken.Port();

  ASSERT_TRUE(StartApp(port));
  // It names the port it was given, although it could not take it.
  const std::optional<XWindowId> window = WaitForShown(Caption(port));
  ASSERT_TRUE(window.has_value()) << "no main window";
  const std::string title = ApplicationTitle(ZV_WINDOW_TEST_APP);
  const std::optional<XWindowId> box = WaitForShown(title);
  ASSERT_TRUE(box.has_value()) << "no box captioned " << title;
  const std::optional<std::string> shown = app_->WaitForLine(
      [](const std::string& line) { return line.starts_with("box\t"); }, kEventTimeout);
  // Shown by the thread that runs GTK, although the listener thread reported it.
  EXPECT_EQ(shown, "box\t" + title + "\tbind error\tgtk-thread");

  // OK has the focus; Return presses it.
  probe_->PressKey(*box, "Return");
  EXPECT_TRUE(WaitUntil([&] { return !probe_->IsShown(*box); }, kEventTimeout))
      << "the box is still open";
  EXPECT_TRUE(probe_->IsShown(*window));
  EXPECT_TRUE(app_->Running());
  // The window still answers: its link still opens the address.
  const std::optional<XPixelBox> link = LinkText(*window);
  ASSERT_TRUE(link.has_value());
  ClickAndExpect(*window, (link->left + link->right) / 2, (link->top + link->bottom) / 2, true);
  EXPECT_TRUE(app_->Running());
  EXPECT_TRUE(probe_->IsShown(*window));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProcessAndEveryStream) {
  ASSERT_TRUE(StartApp(0));
  const std::uint16_t port = ListeningPort();
  ASSERT_NE(port, 0) << "no address line";
  const std::optional<XWindowId> window = WaitForShown(Caption(port));
  ASSERT_TRUE(window.has_value());

  LoopbackClient first(port);
  LoopbackClient second(port);
  for (LoopbackClient* client : {&first, &second}) {
    std::string head;
    ASSERT_TRUE(ReadResponseHead(*client, head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(*client, part));
  }

  probe_->RequestClose(*window);
  const std::optional<int> status = app_->WaitForExit(kEventTimeout);
  ASSERT_TRUE(status.has_value()) << "the program still runs";
  EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(first.ReadUntilClosed());
  EXPECT_TRUE(second.ReadUntilClosed());
}

// The stop a service manager or a terminal asks for is the program's normal end.
TEST_F(WindowTest, TerminationSignalsEndTheProgramWithStatusZero) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    ASSERT_TRUE(StartApp(0));
    const std::uint16_t port = ListeningPort();
    ASSERT_NE(port, 0) << "no address line";
    ASSERT_TRUE(WaitForShown(Caption(port)).has_value());
    const std::optional<int> status = app_->Stop(signal, kEventTimeout);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// With --headless the display is not used even though it is there: a port already taken is
// then reported on standard error and ends the program, instead of showing a box.
TEST_F(WindowTest, WithHeadlessTheDisplayIsNotUsed) {
  const TestListener taken;
  ASSERT_TRUE(taken.Listening());
  const ProcessResult run =
      RunProcess({"env", "DISPLAY=" + xvfb_.DisplayName(), "GTK_MODULES=" ZV_BOX_REPORT_MODULE,
                  ZV_WINDOW_TEST_APP, "--headless", "--port", std::to_string(taken.Port())},
                 kStartTimeout);
  ASSERT_TRUE(run.started);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with("bind error\n")) << run.err;
  EXPECT_EQ(run.out, "") << "no box may be reported";
}

}  // namespace
}  // namespace zv::test
