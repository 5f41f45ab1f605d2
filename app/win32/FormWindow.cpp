#include "app/FormWindow.h"

#include "core/Error.h"
#include "core/Utf16.h"
#include "core/win32/Windows.h"
#include "testcard/win32/GdiHandles.h"

namespace zv {

struct FormWindow::Widgets {
  std::function<void()> onLabel2Click;
  // Created before the window and released after it, which draws with them.
  GdiFont font;
  GdiFont linkFont;
  HWND window = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  // The label's own window procedure, which the link's defers to.
  WNDPROC staticProcedure = nullptr;
  // Whether the first button went down over Label2 and has not come up since.
  bool label2Pressed = false;
};

namespace {

constexpr const wchar_t* kFormClass = L"TForm1";
// A fixed dialog frame: a caption with the system menu's close button, no minimise or maximise
// button, no sizing border.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

FormWindow::Widgets* WidgetsOf(HWND window) {
  return reinterpret_cast<FormWindow::Widgets*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Arial, 15 pixels from the top of its capitals' accents to the bottom of its descenders (a
// negative height asks for the character height, not the cell's), in the ANSI character set.
GdiFont MakeFont(bool underlined) {
  HFONT font =
      ::CreateFontW(-kFormFontHeightPx, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE,
                    ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_SWISS, ToUtf16(kFormFontFamily).c_str());
  if (font == nullptr) throw Exception("cannot create the window's font");
  return GdiFont(font);
}

// A label sizes itself to its caption, in its font, as a one-line text does.
void FitToText(HWND label, HFONT font) {
  const int length = ::GetWindowTextLengthW(label);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(label, text.data(), length + 1);
  SIZE size{};
  if (HDC dc = ::GetDC(label)) {
    const HGDIOBJ previous = ::SelectObject(dc, font);
    ::GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    ::SelectObject(dc, previous);
    ::ReleaseDC(label, dc);
  }
  RECT place{};
  ::GetWindowRect(label, &place);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(label), reinterpret_cast<POINT*>(&place), 2);
  ::MoveWindow(label, place.left, place.top, size.cx, size.cy, TRUE);
}

// The link's own handling of the mouse. A click is a press and a release of the first button,
// both over the label: a press dragged away and released elsewhere opens nothing, as with any
// button. While the button is held, the label captures the mouse and so sees the release.
LRESULT CALLBACK LinkProcedure(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
  FormWindow::Widgets& w = *WidgetsOf(::GetParent(label));
  switch (message) {
    // The static class asks for double-clicks (CS_DBLCLKS), so a second press soon after a first
    // one comes as WM_LBUTTONDBLCLK: it is a press all the same, and its release opens the link
    // again, as every press and release on it does.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      w.label2Pressed = true;
      ::SetCapture(label);
      return 0;
    case WM_LBUTTONUP: {
      if (!w.label2Pressed) return 0;
      w.label2Pressed = false;
      ::ReleaseCapture();
      RECT client{};
      ::GetClientRect(label, &client);
      const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (::PtInRect(&client, at)) w.onLabel2Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      w.label2Pressed = false;
      break;
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
      return TRUE;
    default:
      break;
  }
  return ::CallWindowProcW(w.staticProcedure, label, message, wParam, lParam);
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      // The labels' texts on the window's button-face background: the link in blue, the others
      // in the system's window-text colour.
      const FormWindow::Widgets* w = WidgetsOf(window);
      const auto dc = reinterpret_cast<HDC>(wParam);
      const bool link = w != nullptr && reinterpret_cast<HWND>(lParam) == w->Label2;
      ::SetTextColor(dc, link ? kLinkColour : ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DESTROY:
      // The main window's end is the message loop's.
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

// Whether a label takes the mouse: a static control without SS_NOTIFY answers WM_NCHITTEST with
// HTTRANSPARENT, so the mouse's messages, WM_SETCURSOR included, go to the window beneath it.
enum class MouseInput { PassedThrough, Taken };

HWND MakeLabel(HWND parent, int top, const wchar_t* text, HFONT font, MouseInput mouse) {
  DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
  if (mouse == MouseInput::Taken) style |= SS_NOTIFY;
  HWND label = ::CreateWindowExW(0, L"STATIC", text, style, kLabelLeftPx, top, 0, 0, parent,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (label == nullptr) throw Exception("cannot create the window's labels");
  ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  FitToText(label, font);
  return label;
}

}  // namespace

FormWindow::FormWindow(std::function<void()> onLabel2Click)
    : widgets_(std::make_unique<Widgets>()) {
  Widgets& w = *widgets_;
  w.onLabel2Click = std::move(onLabel2Click);
  w.font = MakeFont(false);
  w.linkFont = MakeFont(true);

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof formClass;
  formClass.lpfnWndProc = FormProcedure;
  formClass.hInstance = instance;
  formClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  // The program's icon, when its resources carry one.
  formClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  formClass.lpszClassName = kFormClass;
  if (::RegisterClassExW(&formClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw Exception("cannot register the window's class");
  }

  // The frame around a client area of the designed size, placed at the designed position.
  RECT frame{0, 0, kClientWidthPx, kClientHeightPx};
  ::AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
  w.window = ::CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, kFormLeftPx, kFormTopPx,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               instance, nullptr);
  if (w.window == nullptr) throw Exception("cannot create the window");
  ::SetWindowLongPtrW(w.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&w));

  w.Label1 = MakeLabel(w.window, kLabel1TopPx, L"", w.font.Get(), MouseInput::PassedThrough);
  // The link sees its own presses and releases, and sets the pointer over it.
  w.Label2 = MakeLabel(w.window, kLabel2TopPx, L"", w.linkFont.Get(), MouseInput::Taken);
  w.Label3 = MakeLabel(w.window, kLabel3TopPx, ToUtf16(kLabel3Caption).c_str(), w.font.Get(),
                       MouseInput::PassedThrough);
  w.staticProcedure = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(w.Label2, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkProcedure)));
}

FormWindow::~FormWindow() {
  if (widgets_->window != nullptr) ::DestroyWindow(widgets_->window);
}

void FormWindow::Show() {
  ::ShowWindow(widgets_->window, SW_SHOWNORMAL);
  ::UpdateWindow(widgets_->window);
}

void FormWindow::SetTexts(const FormTexts& texts) {
  const Widgets& w = *widgets_;
  ::SetWindowTextW(w.window, ToUtf16(texts.caption).c_str());
  ::SetWindowTextW(w.Label1, ToUtf16(texts.label1).c_str());
  ::SetWindowTextW(w.Label2, ToUtf16(texts.label2).c_str());
  FitToText(w.Label1, w.font.Get());
  FitToText(w.Label2, w.linkFont.Get());
}

}  // namespace zv
