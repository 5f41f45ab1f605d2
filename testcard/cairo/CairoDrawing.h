// What drawing on a Cairo context needs besides Cairo's own calls: the canvas's colours as
// Cairo's source, and a context's error state as an exception.
#pragma once

#include <cairo.h>

#include "core/Error.h"
#include "testcard/Color.h"

namespace zv {

// Throws Exception if the context has gone into an error state.
inline void CheckStatus(cairo_t* context) {
  const cairo_status_t status = cairo_status(context);
  if (status != CAIRO_STATUS_SUCCESS) throw Exception(cairo_status_to_string(status));
}

inline void SetSource(cairo_t* context, Color color) {
  cairo_set_source_rgb(context, color.r / 255.0, color.g / 255.0, color.b / 255.0);
}

}  // namespace zv
