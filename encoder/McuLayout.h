// Which part of the card decides each MCU of a frame of one size. The card is a fixed
// background, a disc that depends only on its end points, and three texts in fixed corners (four
// with a camera's label); an MCU that only the background reaches is the same in every frame, one
// that only the disc reaches is the same whenever the disc is, and the texts' MCUs are kept per
// connection.
//
// The MCUs tile the frame from its top-left corner, 16 x 16 pixels each; where the width or the
// height is not a multiple of 16, the last column or row of MCUs reaches past the frame, and
// libjpeg codes it from the frame's edge pixels repeated (McuEncoder.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "encoder/LabelField.h"
#include "encoder/McuEncoder.h"
#include "testcard/CardGeometry.h"
#include "testcard/GreyWindow.h"

namespace zv {

enum class McuOwner : std::uint8_t { Background, Disc, FrameNumber, Clock, Rate, Label };

// A rectangle of whole MCUs.
struct McuRect {
  int firstColumn = 0;
  int firstRow = 0;
  int columns = 0;
  int rows = 0;
  friend bool operator==(const McuRect&, const McuRect&) = default;

  [[nodiscard]] int Count() const { return columns * rows; }
  [[nodiscard]] PixelBox Box() const {
    return {firstColumn * kMcuSizePx, firstRow * kMcuSizePx, (firstColumn + columns) * kMcuSizePx,
            (firstRow + rows) * kMcuSizePx};
  }
  [[nodiscard]] bool Contains(int column, int row) const {
    return column >= firstColumn && column < firstColumn + columns && row >= firstRow &&
           row < firstRow + rows;
  }
};

// The frame in the order it is written: runs of MCUs of the background or of the disc, which
// are coded as one, and the MCUs of the text fields, one by one. No run crosses a row.
struct McuPiece {
  McuOwner owner;
  std::int32_t firstMcu;
  std::int32_t count;
  // Among the runs of the same owner, or, in a field, the MCU's position in it.
  std::int32_t ordinal;
};

class McuLayout {
 public:
  // The layout of frames of `geometry`'s size, with a field for a label if `label` reserves one.
  explicit McuLayout(const CardGeometry& geometry, LabelField label = LabelField::None);

  [[nodiscard]] const CardGeometry& Geometry() const { return *geometry_; }
  [[nodiscard]] int Columns() const { return columns_; }
  [[nodiscard]] int Rows() const { return rows_; }
  [[nodiscard]] int Count() const { return columns_ * rows_; }

  // The 16 x 16 pixels of MCU `index`, which may reach past the frame's right or bottom edge.
  [[nodiscard]] PixelBox Box(int index) const {
    const int left = (index % columns_) * kMcuSizePx;
    const int top = (index / columns_) * kMcuSizePx;
    return {left, top, left + kMcuSizePx, top + kMcuSizePx};
  }
  // What of MCU `index` lies in the frame, and which of its blocks libjpeg codes from pixels.
  [[nodiscard]] McuShape Shape(int index) const;
  // The frame's index of the `i`th MCU of `rect`, row by row.
  [[nodiscard]] int McuIndex(const McuRect& rect, int i) const {
    return (rect.firstRow + i / rect.columns) * columns_ + rect.firstColumn + i % rect.columns;
  }

  // Where each text can ever reach, whatever its value, in whole MCUs: worked out from the
  // widest values ("-2147483648", "4294967295" and the rate's widest text in each unit) with
  // the widest digit, and the glyphs' ink beyond their cells. The fields do not overlap; where
  // two would, the frame number's, then the clock's, then the rate's keep the MCUs they share.
  [[nodiscard]] const McuRect& FrameNumberField() const { return frameNumberField_; }
  [[nodiscard]] const McuRect& ClockField() const { return clockField_; }
  [[nodiscard]] const McuRect& RateField() const { return rateField_; }
  // The label's field: the MCUs of the widest reach any label can have (LabelBound), less those
  // the other fields keep, as a label never changes and they do. Empty without one.
  [[nodiscard]] const McuRect& LabelFieldRect() const { return labelField_; }
  // The field that keeps MCU `index`'s pixels of a text, or Background or Disc.
  [[nodiscard]] McuOwner Owner(int index) const { return owners_[static_cast<std::size_t>(index)]; }

  // The owner of every MCU, in raster order.
  [[nodiscard]] const std::vector<McuOwner>& Owners() const { return owners_; }
  // The position of each MCU among those of its owner, row by row (for the background, among
  // all).
  [[nodiscard]] const std::vector<std::int32_t>& Ordinals() const { return ordinals_; }
  [[nodiscard]] const std::vector<McuPiece>& Pieces() const { return pieces_; }
  // The first piece of each row of MCUs.
  [[nodiscard]] const std::vector<std::int32_t>& RowFirstPieces() const { return rowFirstPieces_; }
  // How many runs the background and the disc have.
  [[nodiscard]] int BackgroundRunCount() const { return backgroundRuns_; }
  [[nodiscard]] int DiscRunCount() const { return discRuns_; }
  // How many MCUs the disc owns, and the first of them in raster order (Count() if none).
  [[nodiscard]] int DiscMcuCount() const { return discCount_; }
  [[nodiscard]] int FirstDiscMcu() const { return firstDisc_; }

 private:
  void MakeFields(LabelField label);
  void MakePieces();
  [[nodiscard]] int FieldOrdinal(const McuRect& rect, int index) const;

  const CardGeometry* geometry_;
  int columns_;
  int rows_;
  McuRect frameNumberField_;
  McuRect clockField_;
  McuRect rateField_;
  McuRect labelField_;
  std::vector<McuOwner> owners_;
  std::vector<std::int32_t> ordinals_;
  std::vector<McuPiece> pieces_;
  std::vector<std::int32_t> rowFirstPieces_;
  int backgroundRuns_ = 0;
  int discRuns_ = 0;
  int discCount_ = 0;
  int firstDisc_ = 0;
};

}  // namespace zv

namespace zv {

class JpegTables;

// Draws MCU `index` of `layout` with `render`, which fills the GreyWindow of the MCU's box (the
// pixels of it inside the frame), and codes it as libjpeg does, the pixels past the frame being
// copies of its edge.
template <class Render>
McuCode DrawAndCodeMcu(const McuLayout& layout, const JpegTables& tables, int index,
                       Render&& render, BitStore& store) {
  std::uint8_t pixels[kMcuPixels];
  render(GreyWindow{pixels, kMcuSizePx, layout.Box(index)});
  const McuShape shape = layout.Shape(index);
  PadMcuEdges(pixels, kMcuSizePx, shape);
  return EncodeMcu(tables, pixels, kMcuSizePx, shape, store);
}

}  // namespace zv
