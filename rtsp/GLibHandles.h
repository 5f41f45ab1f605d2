// The owners of GLib's and GStreamer's reference-counted objects (core/UniqueHandle.h): each
// gives back the one reference it holds.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include "core/UniqueHandle.h"

namespace zv {

template <class Object>
void UnrefGObject(Object* object) {
  g_object_unref(object);
}

// A GObject (GstRTSPServer, its factory, mount points, an element) of type `Object`.
template <class Object>
using GObjectHandle = UniqueHandle<PointerHandleTraits<Object*, UnrefGObject<Object>>>;

using GMainContextHandle = UniqueHandle<PointerHandleTraits<GMainContext*, g_main_context_unref>>;
using GMainLoopHandle = UniqueHandle<PointerHandleTraits<GMainLoop*, g_main_loop_unref>>;

// A source attached to a context: destroyed (taken off its context) and then given back.
struct AttachedSourceTraits {
  using Handle = GSource*;
  static constexpr Handle Invalid() noexcept { return nullptr; }
  static void Release(Handle source) noexcept {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using AttachedSource = UniqueHandle<AttachedSourceTraits>;

using GErrorHandle = UniqueHandle<PointerHandleTraits<GError*, g_error_free>>;

}  // namespace zv
