#include "encoder/TextField.h"

#include <cstring>

#include "encoder/BackgroundMcus.h"
#include "encoder/McuEncoder.h"
#include "testcard/OpaqueText.h"

namespace zv {

namespace {

bool Contains(const PixelBox& outer, const PixelBox& inner) {
  return inner.Empty() || (inner.left >= outer.left && inner.top >= outer.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

}  // namespace

TextField::TextField(const McuRect& rect)
    : rect_(rect),
      mcus_(static_cast<std::size_t>(rect.Count())),
      pixels_(static_cast<std::size_t>(rect.Count()) * kMcuPixels) {
  const BackgroundMcus& background = BackgroundMcus::Get();
  for (int i = 0; i < rect.Count(); ++i) {
    const int index = rect.McuIndex(i);
    Mcu& mcu = mcus_[i];
    mcu.code = background.Code(index);
    mcu.box = McuBox(index);
    mcu.discCanTouch = DiscCanTouch(mcu.box);
    std::memcpy(PixelsOf(i), background.Pixels(index), kMcuPixels);
  }
  changed_.reserve(mcus_.size());
}

bool TextField::Holds(const PlacedText& text) const { return Contains(rect_.Box(), text.reach); }

const std::uint64_t* TextField::Words(int ordinal) const {
  return mcus_[ordinal].background ? BackgroundMcus::Get().Words() : store_.Words();
}

void TextField::Draw(const CardScene& scene, const PlacedText& text, DiscChange disc) {
  changed_.clear();
  const PixelBox changed = ChangedReach(drawn_, text);
  if (changed.Empty() && disc == DiscChange::Same) return;
  std::uint8_t pixels[kMcuPixels];
  for (int i = 0; i < rect_.Count(); ++i) {
    const Mcu& mcu = mcus_[i];
    const bool byText = mcu.box.Intersects(changed);
    const bool byDisc = disc == DiscChange::Moved && mcu.discCanTouch;
    if (!byText && !byDisc) continue;
    RenderCardScene(scene, GreyWindow{pixels, kMcuSizePx, mcu.box});
    std::uint8_t* kept = PixelsOf(i);
    if (std::memcmp(kept, pixels, kMcuPixels) == 0) continue;
    std::memcpy(kept, pixels, kMcuPixels);
    changed_.push_back(i);
  }
  drawn_ = text;
}

int TextField::Code() {
  if (changed_.empty()) return kMcuCount;
  // Changes are found in the field's row order, which is the frame's.
  const int first = rect_.McuIndex(changed_.front());
  for (const int i : changed_) {
    mcus_[i].code = EncodeMcu(PixelsOf(i), kMcuSizePx, store_);
    mcus_[i].background = false;
  }
  changed_.clear();
  Compact();
  return first;
}

void TextField::Compact() {
  // Codes are appended as MCUs change, so the store holds dead codes too; once they are more
  // than half of it, the live ones move to the spare store, which then takes its place. The
  // stores keep their capacity, so a field soon stops allocating.
  std::size_t liveWords = 0;
  for (const Mcu& mcu : mcus_) {
    if (!mcu.background) liveWords += (mcu.code.bitCount + 63) / 64;
  }
  if (store_.WordCount() <= 2 * liveWords + 256) return;
  std::vector<std::uint64_t>& fresh = spare_.Storage();
  fresh.clear();
  const std::uint64_t* old = store_.Words();
  for (Mcu& mcu : mcus_) {
    if (mcu.background) continue;
    const std::size_t words = (mcu.code.bitCount + 63) / 64;
    const auto first = static_cast<std::uint32_t>(fresh.size());
    fresh.insert(fresh.end(), old + mcu.code.firstWord, old + mcu.code.firstWord + words);
    mcu.code.firstWord = first;
  }
  std::swap(store_, spare_);
}

}  // namespace zv
