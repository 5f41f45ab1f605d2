/*
 * Keeps a Cairo image surface, its context and the canvas drawing through them together, and gives
 * direct access to the pixels. Direct writes go between MutablePixels, which flushes pending
 * drawing, and MarkDirty.
 */
#include "testcard/TBitmap.h"

#include <cairo.h>

#include <string>

#include "core/Error.h"
#include "testcard/cairo/CairoHandles.h"
#include "testcard/cairo/CanvasDevice.h"

namespace zv {

namespace {

CairoSurface MakeSurface(int widthPx, int heightPx) {
  // Cairo reports failure through an error surface rather than a null pointer, so the status is
  // what has to be checked.
  CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, widthPx, heightPx));
  const cairo_status_t status = cairo_surface_status(surface.Get());
  if (status != CAIRO_STATUS_SUCCESS) throw Exception(cairo_status_to_string(status));
  return surface;
}

CairoContext MakeContext(const CairoSurface& surface) {
  CairoContext context(cairo_create(surface.Get()));
  const cairo_status_t status = cairo_status(context.Get());
  if (status != CAIRO_STATUS_SUCCESS) throw Exception(cairo_status_to_string(status));
  return context;
}

}  // namespace

struct TBitmap::Surface {
  Surface(int widthPx, int heightPx)
      : image(MakeSurface(widthPx, heightPx)), context(MakeContext(image)), device{context.Get()} {}

  // The order matters: the context is made from the image and the device borrows the context's
  // pointer.
  CairoSurface image;
  CairoContext context;
  CanvasDevice device;
};

TBitmap::TBitmap(int widthPx, int heightPx)
    : widthPx_(widthPx),
      heightPx_(heightPx),
      surface_(std::make_unique<Surface>(widthPx, heightPx)),
      canvas_(surface_->device) {}

// Defaulted here, where Surface is complete, as unique_ptr needs to delete it.
TBitmap::~TBitmap() = default;

const std::uint8_t* TBitmap::Pixels() const {
  cairo_surface_flush(surface_->image.Get());
  return cairo_image_surface_get_data(surface_->image.Get());
}

std::uint8_t* TBitmap::MutablePixels() {
  cairo_surface_flush(surface_->image.Get());
  return cairo_image_surface_get_data(surface_->image.Get());
}

void TBitmap::MarkDirty() { cairo_surface_mark_dirty(surface_->image.Get()); }

int TBitmap::Stride() const { return cairo_image_surface_get_stride(surface_->image.Get()); }

}  // namespace zv
