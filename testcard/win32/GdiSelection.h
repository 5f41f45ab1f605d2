// An object selected into a device context for as long as the selection lives: GDI refuses to
// delete an object that is still selected, so the previous one is put back first.
#pragma once

#include <utility>

#include "core/Error.h"
#include "core/win32/Windows.h"

namespace zv {

class GdiSelection {
 public:
  GdiSelection() = default;
  // Throws Exception if GDI refuses the object.
  GdiSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {
    if (previous_ == nullptr || previous_ == HGDI_ERROR) throw Exception("GDI: SelectObject");
  }
  ~GdiSelection() { Reset(); }
  GdiSelection(GdiSelection&& other) noexcept
      : dc_(other.dc_), previous_(std::exchange(other.previous_, nullptr)) {}
  GdiSelection& operator=(GdiSelection&& other) noexcept {
    if (this != &other) {
      Reset();
      dc_ = other.dc_;
      previous_ = std::exchange(other.previous_, nullptr);
    }
    return *this;
  }
  GdiSelection(const GdiSelection&) = delete;
  GdiSelection& operator=(const GdiSelection&) = delete;

  void Reset() {
    if (previous_ != nullptr) SelectObject(dc_, std::exchange(previous_, nullptr));
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace zv
