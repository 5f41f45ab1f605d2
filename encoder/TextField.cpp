#include "encoder/TextField.h"

#include <algorithm>

#include "testcard/OpaqueText.h"

namespace zv {

namespace {

bool Contains(const PixelBox& outer, const PixelBox& inner) {
  return inner.Empty() || (inner.left >= outer.left && inner.top >= outer.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

std::uint32_t WordsOf(const McuCode& code) { return (code.bitCount + 63) / 64; }

}  // namespace

TextField::TextField(const CardCodec& codec, const McuRect& rect)
    : codec_(&codec), rect_(rect), mcus_(static_cast<std::size_t>(rect.Count())) {
  const BackgroundMcus& background = codec.Background();
  const McuLayout& layout = codec.Layout();
  for (int i = 0; i < rect.Count(); ++i) {
    const int index = layout.McuIndex(rect, i);
    Mcu& mcu = mcus_[i];
    mcu.code = background.Code(index);
    mcu.discCanTouch = DiscCanTouch(codec.Geometry().Places(), layout.Box(index));
  }
  toDraw_.reserve(mcus_.size());
}

bool TextField::Holds(const PlacedText& text) const { return Contains(rect_.Box(), text.reach); }

const std::uint64_t* TextField::Words(int ordinal) const {
  const Mcu& mcu = mcus_[ordinal];
  return mcu.bits ? mcu.bits.get() : codec_->Background().Words();
}

void TextField::Draw(const PlacedText& text, DiscChange disc) {
  const PixelBox changed = ChangedReach(drawn_, text);
  drawn_ = text;
  if (changed.Empty() && disc == DiscChange::Same) return;
  Mark(changed, disc);
}

void TextField::MarkForCode(const PixelBox& box) { Mark(box, DiscChange::Same); }

void TextField::Mark(const PixelBox& box, DiscChange disc) {
  // A Draw compares with the text drawn before it. When two come before one Code, the kept codes
  // still show the text from before both, so the MCUs the first Draw found stay marked for Code.
  toDraw_.clear();
  const PixelBox field = rect_.Box();
  int i = 0;
  for (int row = 0; row < rect_.rows; ++row) {
    const int top = field.top + row * kMcuSizePx;
    for (int column = 0; column < rect_.columns; ++column, ++i) {
      const int left = field.left + column * kMcuSizePx;
      const PixelBox mcuBox{left, top, left + kMcuSizePx, top + kMcuSizePx};
      Mcu& mcu = mcus_[i];
      if (mcuBox.Intersects(box) || (disc == DiscChange::Moved && mcu.discCanTouch)) {
        mcu.toDraw = true;
      }
      if (mcu.toDraw) toDraw_.push_back(i);
    }
  }
}

bool TextField::SameCode(int ordinal, const SharedMcuCode& fresh) const {
  const Mcu& mcu = mcus_[ordinal];
  if (mcu.code.firstDc != fresh.code.firstDc || mcu.code.lastDc != fresh.code.lastDc ||
      mcu.code.bitCount != fresh.code.bitCount) {
    return false;
  }
  if (mcu.bits == fresh.bits && mcu.code.firstWord == fresh.code.firstWord) return true;
  // Both codes end with zero bits up to a whole word, so whole words compare.
  const std::uint64_t* kept = Words(ordinal) + mcu.code.firstWord;
  const std::uint64_t* made = fresh.bits.get() + fresh.code.firstWord;
  return std::equal(made, made + WordsOf(fresh.code), kept);
}

int TextField::Code(const CardScene& scene) {
  const McuLayout& layout = codec_->Layout();
  int first = layout.Count();
  if (toDraw_.empty()) return first;
  TextMcuCache& cache = codec_->TextMcus();
  for (const int i : toDraw_) {
    Mcu& mcu = mcus_[i];
    mcu.toDraw = false;
    const int index = layout.McuIndex(rect_, i);
    std::uint8_t pixels[kMcuPixels];
    RenderCardScene(scene, GreyWindow{pixels, kMcuSizePx, layout.Box(index)});
    const McuShape shape = layout.Shape(index);
    PadMcuEdges(pixels, kMcuSizePx, shape);
    // Other connections, or this one, have most often coded the same pixels before: digits
    // come back, and connections drawn at the same tick show the same clock and disc. MCUs the
    // disc reaches are looked up too, which took a paced frame from about 52 to 37 us.
    SharedMcuCode fresh = cache.Share(pixels, shape, scratch_);
    if (SameCode(i, fresh)) {
      // An MCU that shows the background again keeps the background's bits, which cost nothing.
      // Otherwise it takes the new block, which is most often the cache's and shared with other
      // connections, while the one held may be the last copy of an entry the cache dropped.
      if (mcu.bits != nullptr) {
        mcu.code = fresh.code;
        mcu.bits = std::move(fresh.bits);
      }
      continue;
    }
    mcu.code = fresh.code;
    mcu.bits = std::move(fresh.bits);
    // The MCUs are visited in the field's row order, which is the frame's.
    first = std::min(first, index);
  }
  toDraw_.clear();
  return first;
}

}  // namespace zv
