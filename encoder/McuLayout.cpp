#include "encoder/McuLayout.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "testcard/CardLabel.h"
#include "testcard/OpaqueText.h"

namespace zv {

namespace {

enum class Align { Left, Right };

// The pixels a text of `text`'s shape can reach, with its cell's left edge (Align::Left) or
// right edge (Align::Right) at `x` and its top at `y`: every '9' of `text` stands for any digit,
// so the widest digit is put there, and every glyph's ink may reach beyond the cell by as much
// as the glyph of the card's own texts that reaches furthest (a label's characters are left
// out: its field is worked out apart, and the other fields stay as they were without one).
PixelBox TextBound(const GlyphAtlas& atlas, std::string_view text, Align align, int x, int y) {
  constexpr std::string_view kDigits = "0123456789";
  char widestDigit = '0';
  for (const char digit : kDigits) {
    if (atlas.At(digit).advancePx > atlas.At(widestDigit).advancePx) widestDigit = digit;
  }
  std::string widest(text);
  std::replace(widest.begin(), widest.end(), '9', widestDigit);
  const int width = TextWidthPx(atlas, widest);

  int overLeft = 0;
  int overRight = 0;
  int top = 0;
  int bottom = atlas.CellHeightPx();
  for (const char c : kCardTextCharacters) {
    const GlyphAtlas::Glyph& glyph = atlas.At(c);
    if (glyph.ink.Empty()) continue;
    overLeft = std::max(overLeft, -glyph.ink.left);
    overRight = std::max(overRight, glyph.ink.right - glyph.advancePx);
    top = std::min(top, atlas.AscentPx() + glyph.ink.top);
    bottom = std::max(bottom, atlas.AscentPx() + glyph.ink.bottom);
  }
  const int left = align == Align::Left ? x : x - width;
  return {left - overLeft, y + top, left + width + overRight, y + bottom};
}

// The smallest rectangle of MCUs of the grid covering the part of `box` inside the grid.
McuRect CoveringRect(const PixelBox& box, int columns, int rows) {
  const int firstColumn = std::clamp(box.left / kMcuSizePx, 0, columns);
  const int firstRow = std::clamp(box.top / kMcuSizePx, 0, rows);
  const int endColumn = std::clamp((box.right + kMcuSizePx - 1) / kMcuSizePx, 0, columns);
  const int endRow = std::clamp((box.bottom + kMcuSizePx - 1) / kMcuSizePx, 0, rows);
  return {firstColumn, firstRow, std::max(0, endColumn - firstColumn),
          std::max(0, endRow - firstRow)};
}

// `rect` without the columns it shares with `kept` where their rows meet: a field lower in
// priority gives them up from whichever side `kept` lies on.
McuRect Without(McuRect rect, const McuRect& kept) {
  const bool rowsMeet =
      rect.firstRow < kept.firstRow + kept.rows && kept.firstRow < rect.firstRow + rect.rows;
  const bool columnsMeet = rect.firstColumn < kept.firstColumn + kept.columns &&
                           kept.firstColumn < rect.firstColumn + rect.columns;
  if (!rowsMeet || !columnsMeet || kept.Count() == 0) return rect;
  const int end = rect.firstColumn + rect.columns;
  const int keptEnd = kept.firstColumn + kept.columns;
  if (kept.firstColumn <= rect.firstColumn) {
    rect.firstColumn = std::min(keptEnd, end);
    rect.columns = end - rect.firstColumn;
  } else {
    rect.columns = kept.firstColumn - rect.firstColumn;
  }
  return rect;
}

}  // namespace

McuLayout::McuLayout(const CardGeometry& geometry, LabelField label)
    : geometry_(&geometry),
      columns_((geometry.Size().widthPx + kMcuSizePx - 1) / kMcuSizePx),
      rows_((geometry.Size().heightPx + kMcuSizePx - 1) / kMcuSizePx) {
  MakeFields(label);
  const int count = Count();
  owners_.resize(static_cast<std::size_t>(count));
  ordinals_.resize(static_cast<std::size_t>(count));
  firstDisc_ = count;
  const CardPlaces& places = geometry.Places();
  for (int i = 0; i < count; ++i) {
    const int column = i % columns_;
    const int row = i / columns_;
    // A text field keeps its MCUs even where the disc reaches into them, and draws the disc
    // there itself.
    McuOwner owner = McuOwner::Background;
    if (frameNumberField_.Contains(column, row)) {
      owner = McuOwner::FrameNumber;
    } else if (clockField_.Contains(column, row)) {
      owner = McuOwner::Clock;
    } else if (rateField_.Contains(column, row)) {
      owner = McuOwner::Rate;
    } else if (labelField_.Contains(column, row)) {
      owner = McuOwner::Label;
    } else if (DiscCanTouch(places, Box(i))) {
      owner = McuOwner::Disc;
    }
    owners_[static_cast<std::size_t>(i)] = owner;
    int ordinal = i;
    switch (owner) {
      case McuOwner::FrameNumber:
        ordinal = FieldOrdinal(frameNumberField_, i);
        break;
      case McuOwner::Clock:
        ordinal = FieldOrdinal(clockField_, i);
        break;
      case McuOwner::Rate:
        ordinal = FieldOrdinal(rateField_, i);
        break;
      case McuOwner::Label:
        ordinal = FieldOrdinal(labelField_, i);
        break;
      case McuOwner::Disc:
        firstDisc_ = std::min(firstDisc_, i);
        ordinal = discCount_++;
        break;
      case McuOwner::Background:
        break;
    }
    ordinals_[static_cast<std::size_t>(i)] = ordinal;
  }
  MakePieces();
}

McuShape McuLayout::Shape(int index) const {
  const FrameSize size = geometry_->Size();
  const PixelBox box = Box(index);
  McuShape shape;
  shape.pixelColumns = std::min(kMcuSizePx, size.widthPx - box.left);
  shape.pixelRows = std::min(kMcuSizePx, size.heightPx - box.top);
  // libjpeg codes a block from pixels when any of its columns and rows lie in the frame, each
  // luminance block being 8 x 8; the others are its dummy blocks.
  shape.blockColumns = shape.pixelColumns > 8 ? 2 : 1;
  shape.blockRows = shape.pixelRows > 8 ? 2 : 1;
  return shape;
}

int McuLayout::FieldOrdinal(const McuRect& rect, int index) const {
  return (index / columns_ - rect.firstRow) * rect.columns + index % columns_ - rect.firstColumn;
}

void McuLayout::MakeFields(LabelField label) {
  const CardPlaces& places = geometry_->Places();
  const GlyphAtlas& atlas = geometry_->Atlas();
  const auto rect = [&](const PixelBox& box) { return CoveringRect(box, columns_, rows_); };
  const auto unite = [](PixelBox a, const PixelBox& b) {
    return PixelBox{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
  };
  frameNumberField_ = rect(
      unite(TextBound(atlas, "-9999999999", Align::Left, places.frameNumberX, places.bottomTextY),
            TextBound(atlas, "9999999999", Align::Left, places.frameNumberX, places.bottomTextY)));
  clockField_ =
      Without(rect(TextBound(atlas, "9999999999", Align::Right, places.clockRight, places.clockY)),
              frameNumberField_);
  // The rate's widest text in each of its units (FormatRate): only bytes can be negative.
  PixelBox rate;
  bool first = true;
  for (const std::string_view text : {"-9999999999 octets/s", "9999 Kb/s", "9999 Mb/s", "9 Gb/s"}) {
    const PixelBox bound =
        TextBound(atlas, text, Align::Right, places.size.widthPx, places.bottomTextY);
    rate = first ? bound : unite(rate, bound);
    first = false;
  }
  rateField_ = Without(Without(rect(rate), frameNumberField_), clockField_);
  if (label == LabelField::Reserved) {
    labelField_ = Without(
        Without(Without(rect(LabelBound(*geometry_)), frameNumberField_), clockField_), rateField_);
  }
}

void McuLayout::MakePieces() {
  rowFirstPieces_.resize(static_cast<std::size_t>(rows_));
  for (int row = 0; row < rows_; ++row) {
    rowFirstPieces_[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(pieces_.size());
    for (int column = 0; column < columns_;) {
      const int first = row * columns_ + column;
      const McuOwner owner = owners_[static_cast<std::size_t>(first)];
      int count = 1;
      if (owner == McuOwner::Background || owner == McuOwner::Disc) {
        while (column + count < columns_ &&
               owners_[static_cast<std::size_t>(first) + static_cast<std::size_t>(count)] ==
                   owner) {
          ++count;
        }
      }
      int ordinal = ordinals_[static_cast<std::size_t>(first)];
      if (owner == McuOwner::Background) ordinal = backgroundRuns_++;
      if (owner == McuOwner::Disc) ordinal = discRuns_++;
      pieces_.push_back({owner, first, count, ordinal});
      column += count;
    }
  }
}

}  // namespace zv
