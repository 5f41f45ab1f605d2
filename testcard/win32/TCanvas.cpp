#include "testcard/TCanvas.h"

#include <cmath>
#include <string>

#include "core/win32/Windows.h"
#include "testcard/win32/CanvasDevice.h"
#include "testcard/win32/GdiDrawing.h"
#include "testcard/win32/GdiHandles.h"
#include "testcard/win32/GdiSelection.h"

namespace zv {

namespace {

// The canvas's texts are 8-bit, each byte a Latin-1 character, which is also its UTF-16 code.
std::wstring ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return wide;
}

}  // namespace

TCanvas::TCanvas(CanvasDevice& device) : device_(device) {
  // Text is placed by the top-left corner of its cell, as the canvas's callers expect.
  SetTextAlign(device_.dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  UpdateFontMetrics();
}

void TCanvas::SetFont(std::string_view family, double emPx) {
  // A negative height asks for the em, not the cell, to be that many pixels high. Grey
  // anti-aliasing keeps the glyphs black, white and greys, with no colour fringes.
  GdiFont font(CreateFontW(-static_cast<int>(std::lround(emPx)), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, ToWide(family).c_str()));
  CheckGdi(font.Get() != nullptr, "CreateFontW");
  device_.fontSelection.Reset();
  device_.font = std::move(font);
  device_.fontSelection = GdiSelection(device_.dc, device_.font.Get());
  UpdateFontMetrics();
}

void TCanvas::UpdateFontMetrics() {
  TEXTMETRICW metrics{};
  CheckGdi(GetTextMetricsW(device_.dc, &metrics) != FALSE, "GetTextMetricsW");
  ascentPx_ = metrics.tmAscent;
  cellHeightPx_ = metrics.tmHeight;
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (right <= left || bottom <= top) return;
  // GDI's rectangle covers left <= x < right, top <= y < bottom, its outline inside.
  const ShapeTools tools(device_.dc, pen_, brush_);
  CheckGdi(::Rectangle(device_.dc, left, top, right, bottom) != FALSE, "Rectangle");
}

int TCanvas::TextWidth(std::string_view text) const {
  const std::wstring wide = ToWide(text);
  SIZE size{};
  CheckGdi(GetTextExtentPoint32W(device_.dc, wide.c_str(), static_cast<int>(wide.size()), &size) !=
               FALSE,
           "GetTextExtentPoint32W");
  return size.cx;
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  const std::wstring wide = ToWide(text);
  // Opaque text fills its cell (the advance by the font's height) with the background first.
  SetBkMode(device_.dc, OPAQUE);
  SetBkColor(device_.dc, ToColorRef(textBackground_));
  ::SetTextColor(device_.dc, ToColorRef(textColor_));
  CheckGdi(TextOutW(device_.dc, x, y, wide.c_str(), static_cast<int>(wide.size())) != FALSE,
           "TextOutW");
}

}  // namespace zv
