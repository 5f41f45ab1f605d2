// The main window of the real program on a virtual X server without a window manager: where it
// is, what a window manager may do with it, its icon, the link, the report of a port already
// taken, and what closing it does to the process and its clients.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationTitle.h"
#include "core/Constants.h"
#include "net/Socket.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestListener.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-gtk/ChildEnvironment.h"
#include "tests/system/window-gtk/Deadlines.h"
#include "tests/system/window-gtk/StandInOpener.h"
#include "tests/system/window-gtk/XProbe.h"
#include "tests/system/window-gtk/XvfbServer.h"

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

// One picture of a window's _NET_WM_ICON: its size, then its pixels row by row, each 0xAARRGGBB
// in the low 32 bits of an item.
struct WmIcon {
  long width = 0;
  long height = 0;
  std::vector<std::uint32_t> argb;
};

// The pictures of a _NET_WM_ICON property; nothing if its items do not divide into pictures.
std::optional<std::vector<WmIcon>> SplitWmIcons(const std::vector<long>& items) {
  std::vector<WmIcon> icons;
  std::size_t at = 0;
  while (at < items.size()) {
    if (items.size() - at < 2) return std::nullopt;
    WmIcon icon{items[at], items[at + 1], {}};
    at += 2;
    if (icon.width <= 0 || icon.height <= 0 ||
        static_cast<std::size_t>(icon.width * icon.height) > items.size() - at) {
      return std::nullopt;
    }
    const auto end = at + static_cast<std::size_t>(icon.width * icon.height);
    for (; at < end; ++at) icon.argb.push_back(static_cast<std::uint32_t>(items[at]));
    icons.push_back(std::move(icon));
  }
  return icons;
}

// The pixels, 0x00RRGGBB, of the icon file the build drew for `sizePx` and installs; empty if
// there is no such file.
std::vector<std::uint32_t> IconFilePixels(long sizePx) {
  const std::string size = std::to_string(sizePx);
  const std::string file =
      std::string(ZV_ICON_DIR) + "/" + size + "x" + size + "/apps/zembroview.png";
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  std::vector<std::uint32_t> pixels;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(surface) == sizePx &&
      cairo_image_surface_get_height(surface) == sizePx) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (long y = 0; y < sizePx; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (long x = 0; x < sizePx; ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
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
    app_ = std::make_unique<ChildProcess>(
        ChildProcess::Setup{.argv = argv, .environment = environment.Entries()});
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

  // The program started on a port the system chooses, its window shown: the port, or 0 and no
  // window if either did not come.
  struct Shown {
    std::uint16_t port = 0;
    std::optional<XWindowId> window;
  };
  Shown StartAndShow(const std::vector<std::string>& extra = {}) {
    Shown shown;
    if (!StartApp(0, extra)) return shown;
    shown.port = ListeningPort();
    if (shown.port != 0) shown.window = WaitForShown(Caption(shown.port));
    return shown;
  }

  // The box around the link's drawn text, once the window has been drawn.
  std::optional<XPixelBox> LinkText(XWindowId window) {
    std::optional<XPixelBox> box;
    WaitUntil([&] { return (box = probe_->FindPixels(window, IsLinkBlue)).has_value(); },
              kStartTimeout);
    return box;
  }

  // Waits until the program has handled every input sent to the window so far and every opener
  // it started has recorded its run, so that the record can be counted exactly.
  [[nodiscard]] bool Settle(XWindowId window) {
    return probe_->RoundTrip(window, kEventTimeout) && opener_.WaitUntilIdle(kEventTimeout);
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
  std::unique_ptr<ChildProcess> app_;
};

TEST_F(WindowTest, AppearsAtItsPlaceWithAFixedSizeAndCanOnlyBeMovedAndClosed) {
  const Shown shown = StartAndShow();
  const std::uint16_t port = shown.port;
  const std::optional<XWindowId>& window = shown.window;
  ASSERT_NE(port, 0) << "no address line";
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

// With RTSP the window grows by one row, where the RTSP address is named above the credit line,
// which moves down with the window's bottom; it stays of a fixed size.
TEST_F(WindowTest, WithRtspTheWindowGrowsByTheRowOfTheRtspAddress) {
  constexpr int kRtspRow = 24;
  constexpr int kCreditTop = 72;
  const Shown shown = StartAndShow({"--listen", "127.0.0.1", "--rtsp-port", "0"});
  ASSERT_NE(shown.port, 0) << "no address line";
  ASSERT_TRUE(shown.window.has_value()) << "no window captioned " << Caption(shown.port);
  const std::optional<std::string> rtsp = app_->WaitForLine(
      [](const std::string& line) { return line.starts_with("RTSP: rtsp://127.0.0.1:"); },
      kStartTimeout);
  ASSERT_TRUE(rtsp) << "no RTSP line";
  std::optional<XWindowGeometry> geometry;
  EXPECT_TRUE(WaitUntil(
      [&] {
        geometry = probe_->Geometry(*shown.window);
        return geometry && geometry->height == kClientHeight + kRtspRow;
      },
      kStartTimeout))
      << (geometry ? geometry->height : -1);
  const std::optional<XSizeLimits> limits = probe_->NormalHintLimits(*shown.window);
  ASSERT_TRUE(limits.has_value());
  EXPECT_EQ(limits->minHeight, kClientHeight + kRtspRow);
  EXPECT_EQ(limits->maxHeight, kClientHeight + kRtspRow);
  // The credit line's dark text now ends below where it began without RTSP, plus its height.
  std::optional<XPixelBox> text;
  EXPECT_TRUE(WaitUntil(
      [&] {
        text = probe_->FindPixels(*shown.window, [](const XRgb& pixel) {
          return pixel.red < 64 && pixel.green < 64 && pixel.blue < 64;
        });
        return text && text->bottom > kCreditTop + kRtspRow;
      },
      kStartTimeout))
      << (text ? text->bottom : -1);
}

TEST_F(WindowTest, AClickOnTheAddressOpensItAndAClickBesideItDoesNot) {
  const Shown shown = StartAndShow();
  const std::uint16_t port = shown.port;
  const std::optional<XWindowId>& window = shown.window;
  ASSERT_NE(port, 0) << "no address line";
  ASSERT_TRUE(window.has_value()) << "no window captioned " << Caption(port);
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
  ASSERT_TRUE(Settle(*window));
  // The link is the address of the port the system chose.
  EXPECT_EQ(opener_.Runs(),
            std::vector<std::string>(
                expectedRuns, StandInOpener::RunWith("http://127.0.0.1:" + std::to_string(port))));
}

// With a password file the program takes SIGHUP on a thread of its own, the signal blocked in
// every other; the browser it starts must not inherit that, or it could never be hung up.
TEST_F(WindowTest, TheOpenerStartsWithNoSignalBlocked) {
  char path[] = "/tmp/zv-window-users-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // A fixed SHA-512-crypt hash of "secret" (openssl passwd -6 -salt windowtest secret).
  const std::string line =
      "alice:$6$windowtest$xZGY8BU.vYVSBE.y7zFfuXX3/"
      "Ye2yDf8KiiZOsjXC7sQuE5.815l5APq6wmFreGvs9eUhzSZdYs72vatVKKTm0\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  ASSERT_TRUE(written);
  const Shown shown = StartAndShow({"--auth-file", path});
  ::unlink(path);
  ASSERT_NE(shown.port, 0) << "no address line";
  ASSERT_TRUE(shown.window.has_value()) << "no window captioned " << Caption(shown.port);
  const std::optional<XPixelBox> link = LinkText(*shown.window);
  ASSERT_TRUE(link.has_value());
  ClickAndExpect(*shown.window, (link->left + link->right) / 2, (link->top + link->bottom) / 2,
                 true);
  ASSERT_TRUE(Settle(*shown.window));
  // The shell blocks SIGCHLD itself while it runs a command; only SIGHUP is the program's.
  const std::vector<std::string> masks = opener_.BlockedSignals();
  ASSERT_EQ(masks.size(), 1u);
  const unsigned long long blocked = std::stoull(masks.front(), nullptr, 16);
  EXPECT_EQ(blocked & (1ULL << (SIGHUP - 1)), 0u) << "blocked signals: " << masks.front();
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

// Several cameras: the caption names the range of their ports, one box names every camera whose
// port was taken, the others serve, and the link opens the first camera.
TEST_F(WindowTest, WithSeveralCamerasOneBoxNamesThoseWhosePortWasTaken) {
  const std::optional<TestListener> taken = ListenerBetweenFreePorts();
  ASSERT_TRUE(taken.has_value()) << "no port with free neighbours";
  const std::uint16_t first = taken->Port() - 1;
  const std::uint16_t last = taken->Port() + 1;

  ASSERT_TRUE(StartApp(first, {"--cameras", "3"}));
  const std::string caption = "Zembroview " + std::to_string(first) + "–" + std::to_string(last);
  const std::optional<XWindowId> window = WaitForShown(caption);
  ASSERT_TRUE(window.has_value()) << "no window captioned " << caption;
  // The cameras that listen are printed; the one that could not is not.
  const std::optional<std::string> line = app_->WaitForLine(
      [](const std::string& text) { return text.starts_with("Zembroview IP sur les ports "); },
      kStartTimeout);
  EXPECT_EQ(line, "Zembroview IP sur les ports " + std::to_string(first) + " à " +
                      std::to_string(last) + ": http://127.0.0.1:" + std::to_string(first) +
                      " http://127.0.0.1:" + std::to_string(last));
  const std::string title = ApplicationTitle(ZV_WINDOW_TEST_APP);
  const std::optional<XWindowId> box = WaitForShown(title);
  ASSERT_TRUE(box.has_value()) << "no box captioned " << title;
  const std::optional<std::string> shown = app_->WaitForLine(
      [](const std::string& text) { return text.starts_with("box\t"); }, kEventTimeout);
  EXPECT_EQ(shown, "box\t" + title + "\tbind error: camera 2 (port " +
                       std::to_string(taken->Port()) + "): " + std::strerror(EADDRINUSE) +
                       "\tgtk-thread");
  probe_->PressKey(*box, "Return");
  EXPECT_TRUE(WaitUntil([&] { return !probe_->IsShown(*box); }, kEventTimeout));
  // No second box comes, and the two other cameras serve.
  EXPECT_TRUE(probe_->FindShown(title).empty());
  for (const std::uint16_t port : {first, last}) {
    LoopbackClient client(port);
    std::string head;
    EXPECT_TRUE(ReadResponseHead(client, head)) << "camera on port " << port;
  }
  const std::optional<XPixelBox> link = LinkText(*window);
  ASSERT_TRUE(link.has_value());
  ClickAndExpect(*window, (link->left + link->right) / 2, (link->top + link->bottom) / 2, true);
  ASSERT_TRUE(opener_.WaitUntilIdle(kEventTimeout));
  ASSERT_FALSE(opener_.Runs().empty());
  EXPECT_EQ(opener_.Runs().back(),
            StandInOpener::RunWith("http://127.0.0.1:" + std::to_string(first)));
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProcessAndEveryStream) {
  const Shown shown = StartAndShow();
  const std::uint16_t port = shown.port;
  const std::optional<XWindowId>& window = shown.window;
  ASSERT_NE(port, 0) << "no address line";
  ASSERT_TRUE(window.has_value()) << "no window captioned " << Caption(port);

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

TEST_F(WindowTest, ShowsTheTestCardIconThatIsInstalled) {
  const Shown shown = StartAndShow();
  const std::uint16_t port = shown.port;
  const std::optional<XWindowId>& window = shown.window;
  ASSERT_NE(port, 0) << "no address line";
  ASSERT_TRUE(window.has_value()) << "no window captioned " << Caption(port);
  std::vector<long> items;
  WaitUntil([&] { return !(items = probe_->Cardinals(*window, "_NET_WM_ICON")).empty(); },
            kEventTimeout);
  const std::optional<std::vector<WmIcon>> icons = SplitWmIcons(items);
  ASSERT_TRUE(icons.has_value()) << "_NET_WM_ICON has " << items.size()
                                 << " items that are no icons";

  // Each picture must be, pixel for pixel and opaque, the icon file of its size: the same
  // picture the desktop shows for the installed program.
  std::set<long> sizes;
  for (const WmIcon& icon : *icons) {
    SCOPED_TRACE(std::to_string(icon.width) + " x " + std::to_string(icon.height));
    sizes.insert(icon.width);
    ASSERT_EQ(icon.width, icon.height);
    const std::vector<std::uint32_t> file = IconFilePixels(icon.width);
    ASSERT_EQ(file.size(), icon.argb.size()) << "the build drew no icon file of this size";
    std::size_t different = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      different += icon.argb[i] != (0xFF000000u | file[i]);
    }
    EXPECT_EQ(different, 0u) << "pixels unlike the icon file";
  }
  // The sizes panels and task switchers use.
  for (const long size : {16L, 32L, 48L}) EXPECT_TRUE(sizes.contains(size)) << size << " px";
}

TEST_F(WindowTest, TheAddressOpensOnlyWhenPressedAndReleasedOnIt) {
  const Shown shown = StartAndShow();
  const std::uint16_t port = shown.port;
  const std::optional<XWindowId>& window = shown.window;
  ASSERT_NE(port, 0) << "no address line";
  ASSERT_TRUE(window.has_value()) << "no window captioned " << Caption(port);
  const std::optional<XPixelBox> link = LinkText(*window);
  ASSERT_TRUE(link.has_value()) << "the link was not drawn";

  struct Point {
    int x;
    int y;
  };
  const Point middle{(link->left + link->right) / 2, (link->top + link->bottom) / 2};
  const Point rightOf{link->right + 40, middle.y};
  const Point above{middle.x, kLinkTop - 12};
  const Point leftEnd{link->left + 1, middle.y};
  ASSERT_LT(rightOf.x, kClientWidth);
  struct Gesture {
    const char* what;
    // The button goes down at the first point and comes up at the last; the pointer passes
    // through the others between.
    std::vector<Point> path;
    bool opens;
  };
  const Gesture gestures[] = {
      {"pressed on it, released right of it", {middle, rightOf}, false},
      {"pressed on it, released on the line above", {middle, above}, false},
      {"pressed right of it, released on it", {rightOf, middle}, false},
      {"pressed on it, dragged away and back, released on it", {middle, rightOf, leftEnd}, true},
      {"pressed and released on it", {middle}, true},
  };
  std::size_t expectedRuns = 0;
  for (const Gesture& gesture : gestures) {
    SCOPED_TRACE(gesture.what);
    probe_->MovePointer(*window, gesture.path.front().x, gesture.path.front().y);
    probe_->PressButton();
    for (std::size_t i = 1; i < gesture.path.size(); ++i) {
      probe_->MovePointer(*window, gesture.path[i].x, gesture.path[i].y);
    }
    probe_->ReleaseButton();
    ASSERT_TRUE(Settle(*window)) << "the program did not answer, or its opener did not end";
    if (gesture.opens) ++expectedRuns;
    EXPECT_EQ(opener_.Runs(),
              std::vector<std::string>(expectedRuns, StandInOpener::RunWith("http://127.0.0.1:" +
                                                                            std::to_string(port))));
  }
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
