// Reads the millisecond clock that the test card shows at its top right, from a decoded frame.
// It learns how each digit looks from the project's own DrawTestCard when it is made, so it reads
// the frames of whatever renderer the program uses, as long as DrawTestCard draws like it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/load/GreyRows.h"

namespace zv::load {

class ClockReader {
 public:
  // Draws a few reference cards. Throws zv::Exception if they cannot be drawn.
  ClockReader();

  // The band of the frame that Read looks at: rows 0 to Rows() - 1, columns Left() to
  // Right() - 1.
  [[nodiscard]] int Rows() const;
  [[nodiscard]] int Left() const;
  [[nodiscard]] int Right() const;

  // The clock value drawn on the frame, or nullopt if some digit looks like none of the
  // references, or the digits do not make a number the clock can show.
  [[nodiscard]] std::optional<std::uint32_t> Read(const GreyRows& frame) const;

 private:
  // What a digit cell can hold: the ten digits, or nothing (the white left of the number).
  static constexpr int kDigitKinds = 10;
  static constexpr int kEmpty = kDigitKinds;

  // Which reference the cell `position` digits from the right looks most like; nullopt if it
  // looks like none of them.
  [[nodiscard]] std::optional<int> Recognise(const GreyRows& frame, int position) const;
  [[nodiscard]] int CellLeft(int position) const;

  int digitWidthPx_ = 0;
  // The references, each a cell of digitWidthPx_ x kCellHeightPx grey pixels, row by row.
  std::array<std::vector<std::uint8_t>, kDigitKinds + 1> references_;
};

}  // namespace zv::load
