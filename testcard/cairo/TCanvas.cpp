#include "testcard/TCanvas.h"

#include <cmath>
#include <string>

#include "core/Error.h"
#include "testcard/cairo/CairoDrawing.h"
#include "testcard/cairo/CanvasDevice.h"

namespace zv {

namespace {

// Cairo takes UTF-8, and an invalid string would put the context into a lasting error state.
// The canvas's texts are 8-bit, so each byte is taken as a Latin-1 character; the short texts
// of the card are plain ASCII and stay within the string's inline buffer.
std::string ToUtf8(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

// Fills the pixel box left <= x < right, top <= y < bottom with `color`, without anti-aliasing.
void FillBox(cairo_t* context, int left, int top, int right, int bottom, Color color) {
  if (right <= left || bottom <= top) return;
  cairo_new_path(context);
  cairo_rectangle(context, left, top, right - left, bottom - top);
  SetSource(context, color);
  cairo_fill(context);
}

// The advance width of the NUL-terminated UTF-8 `utf8`, rounded to whole pixels.
int AdvancePx(cairo_t* context, const std::string& utf8) {
  cairo_text_extents_t extents{};
  cairo_text_extents(context, utf8.c_str(), &extents);
  CheckStatus(context);
  return static_cast<int>(std::lround(extents.x_advance));
}

}  // namespace

TCanvas::TCanvas(CanvasDevice& device) : device_(device) {
  cairo_t* const context = device_.context;
  // Shapes have hard edges: rectangles cover exactly the pixels they name, the card stays
  // strictly black and white, and the disc's fills and strokes cost a quarter of the time
  // they take anti-aliased, which matters as the card is drawn every frame.
  cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
  // Grey anti-aliasing keeps the glyphs black, white and greys (no colour fringes), and hinted
  // metrics give whole-pixel advances, so right-aligned text ends exactly where it is aimed.
  // The options are set here once, so every canvas renders a given text alike.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(context, options);
  cairo_font_options_destroy(options);
  UpdateFontMetrics();
}

void TCanvas::SetFont(std::string_view family, double emPx) {
  cairo_t* const context = device_.context;
  const std::string name(family);
  cairo_select_font_face(context, name.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, emPx);
  const cairo_status_t fontStatus = cairo_scaled_font_status(cairo_get_scaled_font(context));
  if (fontStatus != CAIRO_STATUS_SUCCESS) throw Exception(cairo_status_to_string(fontStatus));
  CheckStatus(context);
  UpdateFontMetrics();
}

void TCanvas::UpdateFontMetrics() {
  cairo_t* const context = device_.context;
  cairo_font_extents_t extents{};
  cairo_font_extents(context, &extents);
  CheckStatus(context);
  ascentPx_ = extents.ascent;
  cellHeightPx_ = static_cast<int>(std::lround(extents.ascent + extents.descent));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  cairo_t* const context = device_.context;
  if (right <= left || bottom <= top) return;
  // The 1-pixel outline lies on the box's own border pixels, so the box covers exactly the
  // pixels it names whatever the pen.
  FillBox(context, left, top, right, bottom, pen_);
  if (brush_ != pen_) FillBox(context, left + 1, top + 1, right - 1, bottom - 1, brush_);
  CheckStatus(context);
}

int TCanvas::TextWidth(std::string_view text) const {
  return AdvancePx(device_.context, ToUtf8(text));
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  cairo_t* const context = device_.context;
  const std::string utf8 = ToUtf8(text);
  FillBox(context, x, y, x + AdvancePx(context, utf8), y + cellHeightPx_, textBackground_);
  SetSource(context, textColor_);
  cairo_new_path(context);
  cairo_move_to(context, x, y + ascentPx_);
  cairo_show_text(context, utf8.c_str());
  cairo_new_path(context);
  CheckStatus(context);
}

}  // namespace zv
