#include "encoder/TextField.h"

#include <algorithm>

#include "testcard/OpaqueText.h"

namespace zv {

namespace {

bool Contains(const PixelBox& outer, const PixelBox& inner) {
  return inner.Empty() || (inner.left >= outer.left && inner.top >= outer.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

// Dead codes a store may hold beyond as many as its live ones before it is compacted: a few
// frames' worth, so that compacting is rare without holding much memory per connection.
constexpr std::size_t kCompactSlackWords = 64;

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
    mcu.box = layout.Box(index);
    mcu.discCanTouch = DiscCanTouch(codec.Geometry().Places(), mcu.box);
  }
  toDraw_.reserve(mcus_.size());
}

bool TextField::Holds(const PlacedText& text) const { return Contains(rect_.Box(), text.reach); }

const std::uint64_t* TextField::Words(int ordinal) const {
  return mcus_[ordinal].background ? codec_->Background().Words() : store_.Words();
}

void TextField::Draw(const PlacedText& text, DiscChange disc) {
  const PixelBox changed = ChangedReach(drawn_, text);
  drawn_ = text;
  if (changed.Empty() && disc == DiscChange::Same) return;
  // A Draw compares with the text drawn before it. When two come before one Code, the kept codes
  // still show the text from before both, so the MCUs the first Draw found stay marked for Code.
  toDraw_.clear();
  for (int i = 0; i < rect_.Count(); ++i) {
    Mcu& mcu = mcus_[i];
    if (mcu.box.Intersects(changed) || (disc == DiscChange::Moved && mcu.discCanTouch)) {
      mcu.toDraw = true;
    }
    if (mcu.toDraw) toDraw_.push_back(i);
  }
}

void TextField::MarkForCode(const PixelBox& box) {
  toDraw_.clear();
  for (int i = 0; i < rect_.Count(); ++i) {
    Mcu& mcu = mcus_[i];
    if (mcu.box.Intersects(box)) mcu.toDraw = true;
    if (mcu.toDraw) toDraw_.push_back(i);
  }
}

bool TextField::SameCode(const Mcu& mcu, const McuCode& fresh) const {
  if (mcu.code.firstDc != fresh.firstDc || mcu.code.lastDc != fresh.lastDc ||
      mcu.code.bitCount != fresh.bitCount) {
    return false;
  }
  // Both codes end with zero bits up to a whole word, so whole words compare.
  const std::uint64_t* kept = Words(static_cast<int>(&mcu - mcus_.data())) + mcu.code.firstWord;
  const std::uint64_t* made = store_.Words() + fresh.firstWord;
  return std::equal(made, made + WordsOf(fresh), kept);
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
    RenderCardScene(scene, GreyWindow{pixels, kMcuSizePx, mcu.box});
    const McuShape shape = layout.Shape(index);
    PadMcuEdges(pixels, kMcuSizePx, shape);
    // Other connections, or this one, have most often coded the same pixels before: digits
    // come back, and connections drawn at the same tick show the same clock and disc. MCUs the
    // disc reaches are looked up too, which took a paced frame from about 52 to 37 us.
    const McuCode fresh = cache.Code(pixels, shape, store_);
    if (SameCode(mcu, fresh)) {
      // The new code was the last thing appended; it goes again.
      store_.Storage().resize(fresh.firstWord);
      continue;
    }
    mcu.code = fresh;
    mcu.background = false;
    // The MCUs are visited in the field's row order, which is the frame's.
    first = std::min(first, index);
  }
  toDraw_.clear();
  Compact();
  return first;
}

void TextField::Compact() {
  // Codes are appended as MCUs change, so the store holds dead codes too; once they are more
  // than half of it, the live ones move to the spare store, which then takes its place. The
  // stores keep their capacity, so a field soon stops allocating.
  std::size_t liveWords = 0;
  for (const Mcu& mcu : mcus_) {
    if (!mcu.background) liveWords += WordsOf(mcu.code);
  }
  if (store_.WordCount() <= 2 * liveWords + kCompactSlackWords) return;
  std::vector<std::uint64_t>& fresh = spare_.Storage();
  fresh.clear();
  const std::uint64_t* old = store_.Words();
  for (Mcu& mcu : mcus_) {
    if (mcu.background) continue;
    const auto first = static_cast<std::uint32_t>(fresh.size());
    fresh.insert(fresh.end(), old + mcu.code.firstWord,
                 old + mcu.code.firstWord + WordsOf(mcu.code));
    mcu.code.firstWord = first;
  }
  std::swap(store_, spare_);
}

}  // namespace zv
