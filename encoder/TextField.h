// One text of the card with the MCUs around it, kept per connection: the pixels and codes of
// every MCU of its field as last drawn, so that a new frame redraws only the MCUs its text (or,
// at the field's edge, the disc) may have changed, and codes only those that did change.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"
#include "encoder/McuLayout.h"
#include "testcard/CardScene.h"

namespace zv {

enum class DiscChange { Same, Moved };

class TextField {
 public:
  // The field starts as plain background, with no text drawn.
  explicit TextField(const McuRect& rect);

  // Whether `text` stays within the field, as every value of the card's texts does.
  [[nodiscard]] bool Holds(const PlacedText& text) const;

  // Redraws the MCUs that `text`, in place of the text drawn last, or the disc, if it moved, may
  // have changed, with everything `scene` shows there; keeps those whose pixels changed.
  void Draw(const CardScene& scene, const PlacedText& text, DiscChange disc);

  // Codes the MCUs that the last Draw changed; returns the frame's index of the first of them,
  // or kMcuCount if none changed.
  int Code();

  // The code of the field's `ordinal`th MCU, row by row, and the words its bits start from.
  [[nodiscard]] const McuCode& Code(int ordinal) const { return mcus_[ordinal].code; }
  [[nodiscard]] const std::uint64_t* Words(int ordinal) const;

 private:
  struct Mcu {
    McuCode code;
    // Whether the code's bits are the shared background's rather than in `store_`.
    bool background = true;
    bool discCanTouch = false;
    PixelBox box;
  };

  std::uint8_t* PixelsOf(int ordinal) {
    return pixels_.data() + static_cast<std::size_t>(ordinal) * kMcuPixels;
  }
  // Copies the codes still in use into a fresh store once the old codes take most of it.
  void Compact();

  McuRect rect_;
  std::vector<Mcu> mcus_;
  std::vector<std::uint8_t> pixels_;
  std::vector<int> changed_;
  BitStore store_;
  BitStore spare_;
  PlacedText drawn_;
};

}  // namespace zv
