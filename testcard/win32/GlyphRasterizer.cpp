#include "testcard/GlyphRasterizer.h"

#include <cstddef>
#include <vector>

#include "testcard/TBitmap.h"

namespace zv {

// GDI renders each glyph in white on black on a DIB section, through the canvas that draws the
// card's texts elsewhere; the green of each pixel is the glyph's coverage.
struct GlyphRasterizer::Engine {
  explicit Engine(int sizePx)
      : bitmap(sizePx, sizePx), coverage(static_cast<std::size_t>(sizePx) * sizePx) {}

  TBitmap bitmap;
  std::vector<std::uint8_t> coverage;
};

GlyphRasterizer::GlyphRasterizer(std::string_view family, double emPx, int sizePx)
    : engine_(std::make_unique<Engine>(sizePx)) {
  TCanvas& canvas = engine_->bitmap.Canvas();
  canvas.SetFont(family, emPx);
  ascentPx_ = static_cast<int>(canvas.AscentPx());
  cellHeightPx_ = canvas.CellHeightPx();
}

GlyphRasterizer::~GlyphRasterizer() = default;

int GlyphRasterizer::Render(char c, int penX, int penY) {
  TBitmap& bitmap = engine_->bitmap;
  TCanvas& canvas = bitmap.Canvas();
  const int sizePx = bitmap.Width();
  canvas.SelectPen(kBlack);
  canvas.SelectBrush(kBlack);
  canvas.Rectangle(0, 0, sizePx, sizePx);
  canvas.SetTextColor(kWhite);
  canvas.SetTextBackground(kBlack);
  const char text[1] = {c};
  canvas.TextOut(penX, penY - ascentPx_, std::string_view(text, 1));

  const std::uint8_t* pixels = bitmap.Pixels();
  const int stride = bitmap.Stride();
  for (int y = 0; y < sizePx; ++y) {
    for (int x = 0; x < sizePx; ++x) {
      engine_->coverage[static_cast<std::size_t>(y) * sizePx + x] = pixels[y * stride + 4 * x + 1];
    }
  }
  return canvas.TextWidth(std::string_view(text, 1));
}

const std::uint8_t* GlyphRasterizer::Coverage() const { return engine_->coverage.data(); }

int GlyphRasterizer::Stride() const { return engine_->bitmap.Width(); }

}  // namespace zv
