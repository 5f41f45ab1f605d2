// The owners of GDI's handles: device contexts and drawing objects.
#pragma once

#include "core/UniqueHandle.h"
#include "core/win32/Windows.h"

namespace zv {

using GdiDc = UniqueHandle<PointerHandleTraits<HDC, &DeleteDC>>;
using GdiBitmap = UniqueHandle<PointerHandleTraits<HBITMAP, &DeleteObject>>;
using GdiFont = UniqueHandle<PointerHandleTraits<HFONT, &DeleteObject>>;
using GdiPen = UniqueHandle<PointerHandleTraits<HPEN, &DeleteObject>>;
using GdiBrush = UniqueHandle<PointerHandleTraits<HBRUSH, &DeleteObject>>;

}  // namespace zv
