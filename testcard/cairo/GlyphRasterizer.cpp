#include "testcard/GlyphRasterizer.h"

#include <cairo.h>

#include <cmath>
#include <string>

#include "core/Error.h"
#include "testcard/TCanvas.h"
#include "testcard/cairo/CairoHandles.h"
#include "testcard/cairo/CanvasDevice.h"

namespace zv {

namespace {

void Check(cairo_status_t status, std::string_view step) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Exception(std::string(step) + ": " + cairo_status_to_string(status));
  }
}

CairoSurface MakeSurface(int sizePx) {
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, sizePx, sizePx));
  Check(cairo_surface_status(surface.Get()), "glyph surface");
  return surface;
}

CairoContext MakeContext(const CairoSurface& surface) {
  CairoContext context(cairo_create(surface.Get()));
  Check(cairo_status(context.Get()), "glyph context");
  return context;
}

}  // namespace

struct GlyphRasterizer::Engine {
  explicit Engine(int sizePx)
      : surface(MakeSurface(sizePx)), context(MakeContext(surface)), device{context.Get()} {}

  CairoSurface surface;
  CairoContext context;
  CanvasDevice device;
  // The canvas sets the font options the card's text has always been drawn with, so the
  // glyphs and their advances are the ones cairo_show_text gives on a bitmap's canvas.
  TCanvas canvas{device};
};

GlyphRasterizer::GlyphRasterizer(std::string_view family, double emPx, int sizePx)
    : engine_(std::make_unique<Engine>(sizePx)) {
  TCanvas& canvas = engine_->canvas;
  canvas.SetFont(family, emPx);
  // Hinted metrics are whole pixels; Cairo would round the baseline to one anyway.
  ascentPx_ = static_cast<int>(std::lround(canvas.AscentPx()));
  cellHeightPx_ = canvas.CellHeightPx();
}

GlyphRasterizer::~GlyphRasterizer() = default;

int GlyphRasterizer::Render(char c, int penX, int penY) {
  cairo_t* const cr = engine_->context.Get();
  const char text[2] = {c, '\0'};
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
  cairo_move_to(cr, penX, penY);
  cairo_show_text(cr, text);
  cairo_new_path(cr);
  Check(cairo_status(cr), "glyph");
  cairo_surface_flush(engine_->surface.Get());
  return engine_->canvas.TextWidth(std::string_view(text, 1));
}

const std::uint8_t* GlyphRasterizer::Coverage() const {
  return cairo_image_surface_get_data(engine_->surface.Get());
}

int GlyphRasterizer::Stride() const {
  return cairo_image_surface_get_stride(engine_->surface.Get());
}

}  // namespace zv
