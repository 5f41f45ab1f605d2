// Move-only owners of GDI's handles: device contexts and drawing objects.
#pragma once

#include <utility>

#include "core/win32/Windows.h"

namespace zv {

template <class Handle, auto Release>
class GdiHandle {
 public:
  GdiHandle() = default;
  explicit GdiHandle(Handle handle) : handle_(handle) {}
  ~GdiHandle() { Reset(); }
  GdiHandle(GdiHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GdiHandle& operator=(GdiHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  GdiHandle(const GdiHandle&) = delete;
  GdiHandle& operator=(const GdiHandle&) = delete;

  [[nodiscard]] Handle Get() const { return handle_; }
  void Reset() {
    if (handle_ != nullptr) Release(std::exchange(handle_, nullptr));
  }

 private:
  Handle handle_ = nullptr;
};

using GdiDc = GdiHandle<HDC, &DeleteDC>;
using GdiBitmap = GdiHandle<HBITMAP, &DeleteObject>;
using GdiFont = GdiHandle<HFONT, &DeleteObject>;
using GdiPen = GdiHandle<HPEN, &DeleteObject>;
using GdiBrush = GdiHandle<HBRUSH, &DeleteObject>;

}  // namespace zv
