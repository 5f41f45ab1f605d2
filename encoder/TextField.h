// One text of the card with the MCUs around it, kept per connection: the code of every MCU of its
// field as last drawn, so that a new frame redraws and codes only the MCUs its text (or, at the
// field's edge, the disc) may have changed. No pixels are kept: a redrawn MCU whose code comes
// out the same is simply left as it was. A redrawn MCU whose pixels any connection of the format
// coded lately takes that code from the format's TextMcuCache. The field keeps no bits of its
// own: each MCU holds the shared block of its code (SharedMcuCode.h), most often the cache's,
// which other connections showing the same MCU hold too.
#pragma once

#include <cstdint>
#include <vector>

#include "encoder/BitStore.h"
#include "encoder/CardCodec.h"
#include "encoder/McuCode.h"
#include "encoder/McuLayout.h"
#include "encoder/SharedMcuCode.h"
#include "testcard/CardScene.h"

namespace zv {

enum class DiscChange { Same, Moved };

class TextField {
 public:
  // The field `rect` of frames of `codec`'s format, which must outlive it. It starts as plain
  // background, with no text drawn.
  TextField(const CardCodec& codec, const McuRect& rect);

  // Whether `text` stays within the field, as every value of the card's texts does.
  [[nodiscard]] bool Holds(const PlacedText& text) const;

  // Finds the MCUs that `text`, in place of the text drawn last, or the disc, if it moved, may
  // have changed. They add to those the Draws before found since the last Code.
  void Draw(const PlacedText& text, DiscChange disc);

  // Marks the MCUs of the field that `box` meets to be drawn at the next Code, as a Draw marks
  // those its text changed: for pixels of the field that something the field does not track
  // draws, and that stay the same from frame to frame (a label whose field gave up these MCUs).
  void MarkForCode(const PixelBox& box);

  // Draws those MCUs with everything `scene` shows there and codes them; keeps the codes that
  // differ from the ones before. Returns the frame's index of the first MCU that changed, or
  // the layout's Count() if none did.
  int Code(const CardScene& scene);

  // The code of the field's `ordinal`th MCU, row by row, and the words its bits start from.
  [[nodiscard]] const McuCode& Code(int ordinal) const { return mcus_[ordinal].code; }
  [[nodiscard]] const std::uint64_t* Words(int ordinal) const;

 private:
  // What the field keeps of each of its MCUs, small as there are hundreds per connection: the
  // MCU's box follows from its place in the field.
  struct Mcu {
    McuCode code;
    bool discCanTouch = false;
    // Whether a Draw since the last Code found that the MCU may have changed.
    bool toDraw = false;
    // The block that holds the code's bits, or none while they are the shared background's.
    std::shared_ptr<const std::uint64_t[]> bits;
  };

  // Marks the MCUs that `box` meets, and if the disc moved, those it can reach, to be drawn at
  // the next Code, and lists all the MCUs so marked.
  void Mark(const PixelBox& box, DiscChange disc);
  // Whether `fresh` says the same as the MCU's own code.
  [[nodiscard]] bool SameCode(int ordinal, const SharedMcuCode& fresh) const;

  const CardCodec* codec_;
  McuRect rect_;
  std::vector<Mcu> mcus_;
  // The MCUs marked toDraw, in the field's row order.
  std::vector<int> toDraw_;
  // Where the coder puts a code before it gets a block of its own.
  BitStore scratch_;
  PlacedText drawn_;
};

}  // namespace zv
