#include "testcard/TBitmap.h"

#include "core/Error.h"
#include "core/win32/Windows.h"
#include "testcard/win32/CanvasDevice.h"
#include "testcard/win32/GdiHandles.h"
#include "testcard/win32/GdiSelection.h"

namespace zv {

namespace {

GdiDc MakeMemoryDc() {
  GdiDc dc(CreateCompatibleDC(nullptr));
  if (dc.Get() == nullptr) throw Exception("GDI: CreateCompatibleDC");
  return dc;
}

// A 32-bit DIB section, rows from the top (hence the negative height), pixels in memory order
// blue, green, red, unused, as the JPEG compressor reads them.
GdiBitmap MakeDibSection(HDC dc, int widthPx, int heightPx, void*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = widthPx;
  info.bmiHeader.biHeight = -heightPx;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GdiBitmap bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (bitmap.Get() == nullptr || bits == nullptr) throw Exception("GDI: CreateDIBSection");
  return bitmap;
}

}  // namespace

struct TBitmap::Surface {
  Surface(int widthPx, int heightPx)
      : dc(MakeMemoryDc()),
        dib(MakeDibSection(dc.Get(), widthPx, heightPx, bits)),
        dibSelection(dc.Get(), dib.Get()),
        device{dc.Get(), {}, {}} {}

  // Declared in this order so that the font and then the DIB section are put out of the
  // context before they are deleted, and the context is deleted last.
  GdiDc dc;
  void* bits = nullptr;
  GdiBitmap dib;
  GdiSelection dibSelection;
  CanvasDevice device;
};

TBitmap::TBitmap(int widthPx, int heightPx)
    : widthPx_(widthPx),
      heightPx_(heightPx),
      surface_(std::make_unique<Surface>(widthPx, heightPx)),
      canvas_(surface_->device) {}

TBitmap::~TBitmap() = default;

// GDI may batch drawing calls; GdiFlush makes them reach the pixels.
const std::uint8_t* TBitmap::Pixels() const {
  GdiFlush();
  return static_cast<const std::uint8_t*>(surface_->bits);
}

std::uint8_t* TBitmap::MutablePixels() {
  GdiFlush();
  return static_cast<std::uint8_t*>(surface_->bits);
}

// GDI draws on a DIB section's own memory, so it sees pixels written there at once.
void TBitmap::MarkDirty() {}

int TBitmap::Stride() const { return widthPx_ * 4; }

}  // namespace zv
