// The Win32 main window's own code (app/win32/FormWindow.cpp) in the test's process, where the
// window's fonts, colours and cursors can be looked at: fonts and loaded cursors are handles of
// the process that made them, which another process cannot read (under Wine, WM_GETFONT sent
// from another process does not even give the handle, and GetIconInfoExW refuses another
// process's cursor).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/FormLayout.h"
#include "app/FormWindow.h"
#include "core/Utf16.h"
#include "core/win32/Windows.h"
#include "net/IpAddress.h"
#include "tests/system/window-win32/MouseInput.h"
#include "tests/system/window-win32/Polling.h"
#include "tests/system/window-win32/WindowFinder.h"

namespace zv::test {
namespace {

constexpr std::uint16_t kPort = 8082;
constexpr const char* kLink = "http://127.0.0.1:8082";

// Serves this thread's messages until `condition` holds (true) or the time-out passes.
bool ServeUntil(const std::function<bool()>& condition) {
  return WaitUntil(
      [&] {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          ::TranslateMessage(&message);
          ::DispatchMessageW(&message);
        }
        return condition();
      },
      kEventTimeout);
}

class FormWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.SetTexts(FormTextsFor(*IpAddress::Parse("0.0.0.0"), kPort));
    window_.Show();
    const std::vector<HWND> forms = TopWindowsOf(::GetCurrentProcessId(), L"TForm1");
    ASSERT_EQ(forms.size(), 1u);
    form_ = forms.front();
  }

  // The label that shows `text`.
  HWND Label(const std::string& text) const {
    for (HWND child : ChildrenOf(form_)) {
      if (ToUtf8(TextOf(child)) == text) return child;
    }
    return nullptr;
  }

  int clicks_ = 0;
  FormWindow window_{[this] { ++clicks_; }};
  HWND form_ = nullptr;
};

TEST_F(FormWindowTest, EachLabelHasItsFontAndColours) {
  struct Expected {
    std::string text;
    bool link;
  };
  const Expected labels[] = {
      {"Zembroview IP sur le port 8082", false},
      {kLink, true},
      {kLabel3Caption, false},
  };
  for (const Expected& expected : labels) {
    SCOPED_TRACE(expected.text);
    const HWND label = Label(expected.text);
    ASSERT_NE(label, nullptr);

    const auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "the label draws with the system's font";
    LOGFONTW described{};
    ASSERT_EQ(::GetObjectW(font, sizeof described, &described), static_cast<int>(sizeof described));
    EXPECT_EQ(ToUtf8(described.lfFaceName), "Arial");
    // Negative: the height of the characters, not of their cells.
    EXPECT_EQ(described.lfHeight, -15);
    EXPECT_EQ(described.lfWeight, FW_NORMAL);
    EXPECT_FALSE(described.lfItalic);
    EXPECT_EQ(described.lfUnderline != 0, expected.link);

    // The colours the window gives the label to draw with: the link blue, the others in the
    // system's text colour, all on the window's own background.
    const HDC dc = ::GetDC(label);
    ASSERT_NE(dc, nullptr);
    const auto brush = reinterpret_cast<HBRUSH>(::SendMessageW(
        form_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    EXPECT_EQ(::GetTextColor(dc), expected.link ? RGB(0, 0, 255) : ::GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(::GetBkColor(dc), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(brush, ::GetSysColorBrush(COLOR_BTNFACE));
    ::ReleaseDC(label, dc);
  }
}

// A static control lets the mouse through to its parent unless told otherwise; the link must
// take it, and the other labels need not.
TEST_F(FormWindowTest, TheLinkTakesTheMouse) {
  const HWND link = Label(kLink);
  ASSERT_NE(link, nullptr);
  const POINT middle = CentreOf(ScreenRectOf(link));
  EXPECT_EQ(::SendMessageW(link, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)), HTCLIENT);
}

TEST_F(FormWindowTest, ThePointerOverTheLinkIsTheHand) {
  const HWND link = Label(kLink);
  ASSERT_NE(link, nullptr);
  const RECT linkRect = ScreenRectOf(link);
  // Loaded here as the window loads them: the same shared cursors, so the same handles.
  const HCURSOR hand = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649));
  const HCURSOR arrow = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  ASSERT_NE(hand, arrow);
  struct Case {
    const char* where;
    POINT at;
    HCURSOR cursor;
  };
  const Case cases[] = {
      {"beside the link", {linkRect.right + 40, CentreOf(linkRect).y}, arrow},
      {"on the link", CentreOf(linkRect), hand},
      {"beside it again", {linkRect.right + 40, CentreOf(linkRect).y}, arrow},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.where);
    ASSERT_TRUE(MovePointer(each.at));
    EXPECT_TRUE(ServeUntil([&] { return ::GetCursor() == each.cursor; }))
        << "the cursor is " << ::GetCursor() << "; the hand is " << hand << ", the arrow " << arrow;
  }
  EXPECT_EQ(clicks_, 0);
}

}  // namespace
}  // namespace zv::test
