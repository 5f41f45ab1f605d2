// The program's icon: one frame of the test card, cut to a square around the disc and scaled
// down to the size asked for. The build draws the installed icon files with it and the window
// draws its own, so both show the same picture.
#pragma once

#include "testcard/TBitmap.h"
#include "testcard/cairo/CairoHandles.h"

namespace zv {

class CardIcon {
 public:
  // Draws the frame the icon is cut from. Throws Exception if Cairo fails.
  CardIcon();

  // The icon, `sizePx` pixels square, as an RGB24 image surface of its own. Throws Exception if
  // Cairo fails.
  [[nodiscard]] CairoSurface Draw(int sizePx) const;

 private:
  TBitmap frame_;
};

}  // namespace zv
