// Which part of the card decides each MCU of the frame. The card is a fixed background, a disc
// that depends only on its end points, and three texts in fixed corners; an MCU that only the
// background reaches is the same in every frame, one that only the disc reaches is the same
// whenever the disc is, and the texts' MCUs are kept per connection.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "testcard/GreyWindow.h"

namespace zv {

enum class McuOwner : std::uint8_t { Background, Disc, FrameNumber, Clock, Rate };

// A rectangle of whole MCUs.
struct McuRect {
  int firstColumn;
  int firstRow;
  int columns;
  int rows;

  [[nodiscard]] constexpr int Count() const { return columns * rows; }
  [[nodiscard]] constexpr PixelBox Box() const {
    return {firstColumn * kMcuSizePx, firstRow * kMcuSizePx, (firstColumn + columns) * kMcuSizePx,
            (firstRow + rows) * kMcuSizePx};
  }
  // The frame's index of the `i`th MCU of the rectangle, row by row.
  [[nodiscard]] constexpr int McuIndex(int i) const {
    return (firstRow + i / columns) * kMcuColumns + firstColumn + i % columns;
  }
};

// Where each text can ever reach, whatever its value: the frame number left-aligned from x = 10
// and the rate right-aligned at x = 640, both in the bottom 46 pixels from y = 350, and the clock
// right-aligned at x = 630 from y = 10. The widest values ("-2147483648", "4294967295" and
// "-2147483648 octets/s") still fit, and the fields do not overlap.
inline constexpr McuRect kFrameNumberField{0, 21, 16, 4};
inline constexpr McuRect kRateField{16, 21, 24, 4};
inline constexpr McuRect kClockField{25, 0, 15, 4};

[[nodiscard]] constexpr PixelBox McuBox(int index) {
  const int left = (index % kMcuColumns) * kMcuSizePx;
  const int top = (index / kMcuColumns) * kMcuSizePx;
  return {left, top, left + kMcuSizePx, top + kMcuSizePx};
}

// The owner of every MCU, in raster order. Made once on first use.
const std::array<McuOwner, kMcuCount>& McuOwners();

// The position of each MCU among those of its owner, row by row (for the background, among all).
const std::array<std::int16_t, kMcuCount>& OwnerOrdinals();

// The frame in the order it is written: runs of MCUs of the background or of the disc, which
// are coded as one, and the MCUs of the text fields, one by one. No run crosses a row.
struct McuPiece {
  McuOwner owner;
  std::int16_t firstMcu;
  std::int16_t count;
  // Among the runs of the same owner, or, in a field, the MCU's position in it.
  std::int16_t ordinal;
};
const std::vector<McuPiece>& FramePieces();
// The first piece of each row of MCUs.
const std::array<std::int16_t, kMcuRows>& RowFirstPieces();
// How many runs the background and the disc have.
int BackgroundRunCount();
int DiscRunCount();

// How many MCUs the disc owns,
int DiscMcuCount();

}  // namespace zv
