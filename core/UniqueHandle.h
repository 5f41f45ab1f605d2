// The one move-only owner of a handle from C or the system: a descriptor, a socket, a Cairo
// surface, a GDI object, a kernel object. What differs between them is said by a traits type:
//
//   struct Traits {
//     using Handle = ...;                              // the handle's type
//     static constexpr Handle Invalid() noexcept;      // the value that owns nothing
//     static void Release(Handle handle) noexcept;     // gives a valid handle back
//   };
#pragma once

#include <utility>

namespace zv {

template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] Handle Get() const { return handle_; }
  [[nodiscard]] bool Valid() const { return handle_ != Traits::Invalid(); }

  // Gives the handle back now. Safe to call when it owns none.
  void Reset() {
    if (Valid()) Traits::Release(std::exchange(handle_, Traits::Invalid()));
  }

  // Stops owning the handle and returns it; the caller releases it.
  [[nodiscard]] Handle Release() { return std::exchange(handle_, Traits::Invalid()); }

 private:
  Handle handle_ = Traits::Invalid();
};

// The traits of a handle that is a pointer, null when it owns nothing, given back by `Destroy`.
template <class Pointer, auto Destroy>
struct PointerHandleTraits {
  using Handle = Pointer;
  static constexpr Handle Invalid() noexcept { return nullptr; }
  static void Release(Handle handle) noexcept { (void)Destroy(handle); }
};

}  // namespace zv
