// The real zembroview.exe under Wine, on the test run's virtual display: its window and what it
// shows, its link under real mouse input, the box for a port already taken, and its end. The
// program is found and driven from outside, through the Win32 API, as a user's tools would.
// The pointer over the link is checked in the test's own process (FormWindowTest): under Wine a
// cursor handle means nothing outside the process that loaded it, and GetCursorInfo gives the
// cursor of whichever thread has the foreground.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FormLayout.h"
#include "core/Utf16.h"
#include "core/win32/Windows.h"
#include "tests/system/window-gtk/AddressLine.h"
#include "tests/system/window-win32/ChildProcess.h"
#include "tests/system/window-win32/HeldPort.h"
#include "tests/system/window-win32/MouseInput.h"
#include "tests/system/window-win32/OpenerRecord.h"
#include "tests/system/window-win32/Polling.h"
#include "tests/system/window-win32/StreamClient.h"
#include "tests/system/window-win32/WindowFinder.h"
#include "tests/system/window-win32/WinePaths.h"

namespace zv::test {
namespace {

const wchar_t* const kFormClass = L"TForm1";
// The class of the system's dialog boxes, message boxes among them.
const wchar_t* const kDialogClass = L"#32770";
// The window's place and client size, and where its labels go in the client area.
constexpr int kLeft = 514;
constexpr int kTop = 248;
constexpr int kClientWidth = 355;
constexpr int kClientHeight = 104;
constexpr int kLabelLeft = 16;

std::string Caption(std::uint16_t port) { return "Zembroview " + std::to_string(port); }
std::string Url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }
// What the opener gets for a click on the link. Wine's winebrowser, which ShellExecuteW runs for
// http addresses, hands on the address in its canonical form, with the path "/" that an address
// without a path has.
std::string Opened(std::uint16_t port) { return Url(port) + "/"; }

// The child window of `parent` that shows `text`; nullptr if none does.
HWND ChildShowing(HWND parent, const std::string& text) {
  for (HWND child : ChildrenOf(parent)) {
    if (ToUtf8(TextOf(child)) == text) return child;
  }
  return nullptr;
}

// Every text the children of `parent` show, for failure messages.
std::string TextsOfChildren(HWND parent) {
  std::string texts;
  for (HWND child : ChildrenOf(parent)) {
    texts.append("[").append(ToUtf8(ClassOf(child))).append(": ").append(ToUtf8(TextOf(child)));
    texts.append("] ");
  }
  return texts;
}

// `rect`, a rectangle on the screen, in `window`'s client coordinates.
RECT InClientOf(HWND window, RECT rect) {
  ::MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Where the pointer was to go, and where it is, for failure messages.
std::string Describe(POINT wanted) {
  const POINT at = PointerPosition();
  return "the pointer, sent to (" + std::to_string(wanted.x) + ", " + std::to_string(wanted.y) +
         "), is at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")";
}

// The window that has captured the mouse in the thread that owns `window`; nullptr if none
// has. A press on the link captures it, until the release.
HWND CaptureInThreadOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  return ::GetGUIThreadInfo(thread, &info) ? info.hwndCapture : nullptr;
}

// The size `text` takes on one line in Arial 15 pixels high (the character height, as the
// window's fonts give it), as GDI lays it out here.
SIZE ArialExtentOf(const std::string& text) {
  SIZE size{};
  const HFONT font =
      ::CreateFontW(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
  const HDC screen = ::GetDC(nullptr);
  if (font != nullptr && screen != nullptr) {
    const HGDIOBJ previous = ::SelectObject(screen, font);
    const std::wstring wide = ToUtf16(text);
    ::GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
    ::SelectObject(screen, previous);
  }
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  if (font != nullptr) ::DeleteObject(font);
  return size;
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(record_.Ready()) << "no folder for the stand-in opener's record";
  }

  // Starts the program with `arguments` in the stand-in opener's record folder; false if it
  // could not be started.
  [[nodiscard]] bool Start(const std::vector<std::wstring>& arguments) {
    app_ = std::make_unique<ChildProcess>(WindowsPathOf(ZV_PROGRAM), arguments, record_.Folder());
    return app_->Started();
  }

  // The port the address line names once the program listens; 0 if none came.
  std::uint16_t ListeningPort() {
    const std::optional<std::string> line = app_->WaitForLine(
        [](const std::string& text) { return PortOfAddressLine(text).has_value(); }, kStartTimeout);
    return line ? PortOfAddressLine(*line).value_or(0) : 0;
  }

  // The program's only window of `className`, once it has one.
  std::optional<HWND> WaitForWindow(const wchar_t* className) {
    return WaitForTopWindow(app_->Id(), className, [this] { return app_->Running(); });
  }

  // The program started on a port the system chooses: the port it listens on, and its main
  // window, which by then names that port.
  struct Shown {
    std::uint16_t port = 0;
    HWND form = nullptr;
  };
  std::optional<Shown> StartAndShow() {
    if (!Start({L"--port", L"0"})) return std::nullopt;
    Shown shown;
    shown.port = ListeningPort();
    const std::optional<HWND> form = WaitForWindow(kFormClass);
    if (shown.port == 0 || !form) return std::nullopt;
    shown.form = *form;
    return shown;
  }

  // Clicks with real input: the button goes down at the first point and up at the last, the
  // pointer passing through the others between. A press or a release on `link` must reach it:
  // the link captures the mouse from the one to the other.
  void Gesture(const std::vector<POINT>& path, HWND link) {
    ASSERT_FALSE(path.empty());
    const RECT linkRect = ScreenRectOf(link);
    const bool pressedOnLink = ::PtInRect(&linkRect, path.front()) != 0;
    ASSERT_TRUE(MovePointerOver(link, path.front())) << Describe(path.front());
    ASSERT_TRUE(PressButton(path.front()));
    if (pressedOnLink) {
      ASSERT_TRUE(WaitUntil([&] { return CaptureInThreadOf(link) == link; }, kEventTimeout))
          << "the press did not reach the link";
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
      ASSERT_TRUE(MovePointerOver(link, path[i])) << Describe(path[i]);
    }
    ASSERT_TRUE(ReleaseButton(path.back()));
    if (pressedOnLink) {
      ASSERT_TRUE(WaitUntil([&] { return CaptureInThreadOf(link) == nullptr; }, kEventTimeout))
          << "the release did not reach the link";
    }
  }

  // Waits until the program has handled every input so far, and every run of the opener it
  // started has ended, so that the record can be compared exactly. The thread takes the next
  // input only once it has handled the one before, ShellExecuteW included: a press on the link
  // and a release beside it, which opens nothing, reach the link only after that.
  void Settle(HWND link) {
    const RECT linkRect = ScreenRectOf(link);
    Gesture({CentreOf(linkRect), {linkRect.right + 40, CentreOf(linkRect).y}}, link);
    ASSERT_TRUE(record_.WaitUntilIdle(kEventTimeout)) << "a run of the opener does not end";
  }

  OpenerRecord record_;
  // Declared last: the program, if it still runs, is ended before its record goes.
  std::unique_ptr<ChildProcess> app_;
};

TEST_F(ProgramWindowTest, NamesItsPortInAFixedDialogWindowAtItsPlace) {
  const std::optional<Shown> shown = StartAndShow();
  ASSERT_TRUE(shown.has_value()) << "no address line or no window";
  const HWND form = shown->form;

  EXPECT_EQ(ToUtf8(TextOf(form)), Caption(shown->port));
  EXPECT_TRUE(::IsWindowVisible(form));
  RECT client{};
  ASSERT_TRUE(::GetClientRect(form, &client));
  EXPECT_EQ(client.right - client.left, kClientWidth);
  EXPECT_EQ(client.bottom - client.top, kClientHeight);
  const RECT outer = ScreenRectOf(form);
  EXPECT_EQ(outer.left, kLeft);
  EXPECT_EQ(outer.top, kTop);

  // A caption with the close button of the system menu, and nothing to resize, minimise or
  // maximise with.
  const auto style = static_cast<DWORD>(::GetWindowLongW(form, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_NE(style & WS_SYSMENU, 0u);
  EXPECT_EQ(style & WS_THICKFRAME, 0u);
  EXPECT_EQ(style & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
}

TEST_F(ProgramWindowTest, ItsLabelsShowTheirTextsAtTheirPlacesEachOnOneLine) {
  const std::optional<Shown> shown = StartAndShow();
  ASSERT_TRUE(shown.has_value()) << "no address line or no window";
  const HWND form = shown->form;
  const std::string port = std::to_string(shown->port);

  struct Expected {
    std::string text;
    int top;
  };
  const Expected labels[] = {
      {"Zembroview IP sur le port " + port, 16},
      {"http://127.0.0.1:" + port, 40},
      {kLabel3Caption, 72},
  };
  EXPECT_EQ(ChildrenOf(form).size(), std::size(labels)) << TextsOfChildren(form);
  for (const Expected& expected : labels) {
    SCOPED_TRACE(expected.text);
    const HWND label = ChildShowing(form, expected.text);
    ASSERT_NE(label, nullptr) << "no label shows it; there are " << TextsOfChildren(form);
    EXPECT_EQ(ToUtf8(ClassOf(label)), "Static");
    const RECT place = InClientOf(form, ScreenRectOf(label));
    EXPECT_EQ(place.left, kLabelLeft);
    EXPECT_EQ(place.top, expected.top);
    // Sized to its text in Arial 15 px, on one line, inside the client area.
    const SIZE extent = ArialExtentOf(expected.text);
    EXPECT_EQ(place.right - place.left, extent.cx);
    EXPECT_EQ(place.bottom - place.top, extent.cy);
    EXPECT_LE(place.right, kClientWidth);
    EXPECT_LE(place.bottom, kClientHeight);
  }
}

TEST_F(ProgramWindowTest, TheLinkOpensItsAddressOnlyWhenPressedAndReleasedOnIt) {
  const std::optional<Shown> shown = StartAndShow();
  ASSERT_TRUE(shown.has_value()) << "no address line or no window";
  const HWND form = shown->form;
  const HWND link = ChildShowing(form, Url(shown->port));
  ASSERT_NE(link, nullptr) << TextsOfChildren(form);
  const HWND label1 =
      ChildShowing(form, "Zembroview IP sur le port " + std::to_string(shown->port));
  ASSERT_NE(label1, nullptr) << TextsOfChildren(form);

  const RECT linkRect = ScreenRectOf(link);
  const RECT clientRect = ClientScreenRectOf(form);
  const POINT middle = CentreOf(linkRect);
  const POINT leftEnd{linkRect.left + 1, middle.y};
  const POINT rightEnd{linkRect.right - 2, middle.y};
  const POINT rightOf{linkRect.right + 40, middle.y};
  const POINT below{middle.x, linkRect.bottom + 4};
  ASSERT_LT(rightOf.x, clientRect.right);
  ASSERT_LT(below.y, ScreenRectOf(ChildShowing(form, kLabel3Caption)).top);

  struct Case {
    const char* what;
    std::vector<POINT> path;
    bool opens;
  };
  const Case cases[] = {
      {"clicked in its middle", {middle}, true},
      {"clicked right of it", {rightOf}, false},
      {"clicked just below it", {below}, false},
      {"clicked on the label above it", {CentreOf(ScreenRectOf(label1))}, false},
      {"clicked at its left end", {leftEnd}, true},
      {"pressed on it, released right of it", {middle, rightOf}, false},
      {"pressed on it, released below it", {middle, below}, false},
      {"pressed right of it, released on it", {rightOf, middle}, false},
      {"pressed on it, dragged away and back, released on it", {middle, rightOf, leftEnd}, true},
      {"clicked at its right end", {rightEnd}, true},
      {"clicked in its middle again", {middle}, true},
  };
  std::size_t opened = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    Gesture(each.path, link);
    Settle(link);
    if (HasFatalFailure()) return;
    if (each.opens) ++opened;
    EXPECT_EQ(record_.Runs(),
              std::vector<std::string>(opened, OpenerRecord::RunWith(Opened(shown->port))));
  }
  EXPECT_TRUE(app_->Running());
}

TEST_F(ProgramWindowTest, ClosingTheWindowEndsTheProgramWithStatusZeroAndItsStreams) {
  struct Case {
    const char* how;
    UINT message;
    WPARAM wParam;
  };
  // WM_CLOSE, and the system menu's Close, which is also what the close button and Alt+F4 send.
  const Case cases[] = {
      {"WM_CLOSE", WM_CLOSE, 0},
      {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.how);
    const std::optional<Shown> shown = StartAndShow();
    ASSERT_TRUE(shown.has_value()) << "no address line or no window";
    StreamClient client(shown->port);
    ASSERT_TRUE(client.Connected());
    ASSERT_FALSE(client.ReadResponseHead(kEventTimeout).empty()) << "no stream";

    ASSERT_TRUE(::PostMessageW(shown->form, each.message, each.wParam, 0));
    const std::optional<DWORD> status = app_->WaitForExit(kEventTimeout);
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_EQ(*status, 0u);
    EXPECT_TRUE(client.ReadUntilEnded(kEventTimeout)) << "the stream goes on";
  }
}

TEST_F(ProgramWindowTest, APortAlreadyTakenShowsABindErrorBoxAndTheWindowStays) {
  const HeldPort held;
  ASSERT_TRUE(held.Listening());
  ASSERT_TRUE(Start({L"--port", std::to_wstring(held.Port())}));

  const std::optional<HWND> box = WaitForWindow(kDialogClass);
  ASSERT_TRUE(box.has_value()) << "no message box";
  const std::optional<HWND> form = WaitForWindow(kFormClass);
  ASSERT_TRUE(form.has_value()) << "no main window";
  // It names the port it was given, although it could not take it.
  EXPECT_EQ(ToUtf8(TextOf(*form)), Caption(held.Port()));

  // The application's title: the program file's name, zembroview.exe, up to its dot, with all
  // but its first letter in lower case, as on Linux.
  EXPECT_EQ(ToUtf8(TextOf(*box)), "zembroview");
  EXPECT_TRUE(::IsWindowVisible(*box));
  bool saysBindError = false;
  for (HWND child : ChildrenOf(*box)) {
    saysBindError |= ToUtf8(TextOf(child)).find("bind error") != std::string::npos;
  }
  EXPECT_TRUE(saysBindError) << TextsOfChildren(*box);
  // Shown by the thread that runs the window, although the listener's thread reported it.
  EXPECT_EQ(::GetWindowThreadProcessId(*box, nullptr), ::GetWindowThreadProcessId(*form, nullptr));
  // Modal: the main window takes no input until the box is closed.
  EXPECT_FALSE(::IsWindowEnabled(*form));

  const HWND ok = ::GetDlgItem(*box, IDOK);
  ASSERT_NE(ok, nullptr) << TextsOfChildren(*box);
  EXPECT_EQ(ToUtf8(TextOf(ok)), "OK");
  const POINT onOk = CentreOf(ScreenRectOf(ok));
  ASSERT_TRUE(MovePointerOver(ok, onOk)) << Describe(onOk);
  ASSERT_TRUE(PressButton(onOk));
  ASSERT_TRUE(ReleaseButton(onOk));
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(*box); }, kEventTimeout)) << "the box is open";

  EXPECT_TRUE(app_->Running());
  EXPECT_TRUE(::IsWindowVisible(*form));
  EXPECT_TRUE(::IsWindowEnabled(*form));
  // The window still answers: its link still opens the address.
  const HWND link = ChildShowing(*form, Url(held.Port()));
  ASSERT_NE(link, nullptr) << TextsOfChildren(*form);
  Gesture({CentreOf(ScreenRectOf(link))}, link);
  Settle(link);
  EXPECT_EQ(record_.Runs(), std::vector<std::string>{OpenerRecord::RunWith(Opened(held.Port()))});
  EXPECT_TRUE(app_->Running());
}

}  // namespace
}  // namespace zv::test
