// Move-only owners of Cairo's reference-counted handles.
#pragma once

#include <cairo.h>

#include <utility>

namespace zv {

template <class Handle, void (*Release)(Handle*)>
class CairoHandle {
 public:
  CairoHandle() = default;
  explicit CairoHandle(Handle* handle) : handle_(handle) {}
  ~CairoHandle() { Reset(); }
  CairoHandle(CairoHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  CairoHandle& operator=(CairoHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  CairoHandle(const CairoHandle&) = delete;
  CairoHandle& operator=(const CairoHandle&) = delete;

  [[nodiscard]] Handle* Get() const { return handle_; }
  void Reset() {
    if (handle_ != nullptr) Release(std::exchange(handle_, nullptr));
  }

 private:
  Handle* handle_ = nullptr;
};

using CairoSurface = CairoHandle<cairo_surface_t, cairo_surface_destroy>;
using CairoContext = CairoHandle<cairo_t, cairo_destroy>;

}  // namespace zv
