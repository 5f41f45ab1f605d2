// Everything about the card that depends only on the frame's size: where its parts go
// (CardPlaces), its disc's circle (DiscOutline) and its font's glyphs at that size (GlyphAtlas).
// Made once per size and shared by every frame and every connection of that size.
#pragma once

#include "testcard/CardPlaces.h"
#include "testcard/DiscOutline.h"
#include "testcard/GlyphAtlas.h"
#include "testcard/GreyWindow.h"

namespace zv {

class CardGeometry {
 public:
  // The geometry of frames of `size`, which FrameSizeAllowed must accept, made on first use
  // and never changed or destroyed afterwards (stream workers run detached and may still draw
  // while the process ends), so every thread reads it without a lock. Throws Exception if the
  // size is not allowed or the font cannot be rendered; a later call tries again.
  static const CardGeometry& For(FrameSize size);
  // The 640 x 400 card's.
  static const CardGeometry& Default() { return For(FrameSize{}); }

  CardGeometry(const CardGeometry&) = delete;
  CardGeometry& operator=(const CardGeometry&) = delete;

  [[nodiscard]] const CardPlaces& Places() const { return places_; }
  [[nodiscard]] FrameSize Size() const { return places_.size; }
  [[nodiscard]] PixelBox FrameBox() const { return {0, 0, Size().widthPx, Size().heightPx}; }
  [[nodiscard]] const DiscOutline& Disc() const { return disc_; }
  [[nodiscard]] const GlyphAtlas& Atlas() const { return atlas_; }

 private:
  explicit CardGeometry(FrameSize size);

  CardPlaces places_;
  DiscOutline disc_;
  GlyphAtlas atlas_;
};

}  // namespace zv
