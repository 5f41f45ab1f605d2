#include "testcard/GlyphAtlas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/Constants.h"
#include "platform/cairo/CairoHandles.h"
#include "platform/Error.h"
#include "platform/TCanvas.h"

namespace zv {

namespace {

// Every character the card's texts use: the numbers, and the rate's units.
constexpr std::string_view kCardCharacters = "0123456789- octes/KbMG";

// The surface each glyph is rendered on, with the pen placed so that any glyph of the card's
// 40-pixel font lies well inside it.
constexpr int kScratchSizePx = 128;
constexpr int kPenX = 32;
constexpr int kPenY = 80;

void Check(cairo_status_t status, std::string_view step) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(std::string(step) + ": " + cairo_status_to_string(status));
  }
}

}  // namespace

const GlyphAtlas& GlyphAtlas::Instance() {
  // Made once, under the guard C++ gives a function's static; afterwards only read. It is
  // never destroyed: stream workers run detached and may still draw a frame while the process
  // exits and destroys its statics.
  static const GlyphAtlas* const atlas = new GlyphAtlas();
  return *atlas;
}

const GlyphAtlas::Glyph& GlyphAtlas::At(char c) const {
  const auto index = static_cast<unsigned char>(c);
  // Entry 0 (NUL) is never filled, so it stands for every character the atlas lacks.
  return glyphs_[index < glyphs_.size() ? index : 0];
}

GlyphAtlas::GlyphAtlas() {
  const CairoSurface surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, kScratchSizePx, kScratchSizePx));
  Check(cairo_surface_status(surface.Get()), "glyph surface");
  const CairoContext context(cairo_create(surface.Get()));
  Check(cairo_status(context.Get()), "glyph context");
  // The canvas sets the font options the card's text has always been drawn with, so the
  // glyphs and their advances are the ones cairo_show_text gives on a bitmap's canvas.
  TCanvas canvas(context.Get());
  canvas.SetFont(kCardFontFamily, kCardFontEmPx);
  // Hinted metrics are whole pixels; Cairo would round the baseline to one anyway.
  ascentPx_ = static_cast<int>(std::lround(canvas.AscentPx()));
  cellHeightPx_ = canvas.CellHeightPx();

  const int stride = cairo_image_surface_get_stride(surface.Get());
  for (const char c : kCardCharacters) {
    const char text[2] = {c, '\0'};
    cairo_t* const cr = context.Get();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
    cairo_move_to(cr, kPenX, kPenY);
    cairo_show_text(cr, text);
    cairo_new_path(cr);
    Check(cairo_status(cr), "glyph");
    cairo_surface_flush(surface.Get());
    const std::uint8_t* pixels = cairo_image_surface_get_data(surface.Get());

    // The box of the pixels with any coverage.
    PixelBox ink{kScratchSizePx, kScratchSizePx, 0, 0};
    for (int y = 0; y < kScratchSizePx; ++y) {
      for (int x = 0; x < kScratchSizePx; ++x) {
        if (pixels[y * stride + x] == 0) continue;
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
    }
    Glyph& glyph = glyphs_[static_cast<unsigned char>(c)];
    glyph.advancePx = canvas.TextWidth(std::string_view(text, 1));
    glyph.maskOffset = masks_.size();
    if (ink.Empty()) continue;
    if (ink.left == 0 || ink.top == 0 || ink.right == kScratchSizePx ||
        ink.bottom == kScratchSizePx) {
      throw Exception(std::string("glyph '") + c + "' does not fit its surface");
    }
    for (int y = ink.top; y < ink.bottom; ++y) {
      masks_.insert(masks_.end(), pixels + y * stride + ink.left, pixels + y * stride + ink.right);
    }
    glyph.ink = {ink.left - kPenX, ink.top - kPenY, ink.right - kPenX, ink.bottom - kPenY};
  }
}

}  // namespace zv
