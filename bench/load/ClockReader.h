// Reads the millisecond clock that the test card shows at its top right, from a decoded frame.
// It learns how each digit looks from the project's own DrawTestCard when it is made, at the
// frame size it is made for, so it reads the frames of whatever renderer the program uses, as
// long as DrawTestCard draws like it; and it learns how far JPEG at the stream's quality moves
// the digits by reading clocks it drew itself back through libjpeg.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bench/load/GreyRows.h"
#include "encoder/FrameFormat.h"

namespace zv::load {

class ClockReader {
 public:
  // Learns to read the clocks of frames of `format`, whose size FrameSizeAllowed must accept.
  // Throws zv::Exception if the cards cannot be drawn or compressed, or if the clocks it drew
  // itself do not read back through JPEG at that size and quality (the digits too small or too
  // blurred to tell apart).
  explicit ClockReader(const FrameFormat& format = {});

  // The band of the frame that Read looks at: rows 0 to Rows() - 1, columns Left() to
  // Right() - 1.
  [[nodiscard]] int Rows() const;
  [[nodiscard]] int Left() const;
  [[nodiscard]] int Right() const;

  // The clock value drawn on the frame, or nullopt if the band is of a frame of another size,
  // some digit looks like none of the references or nearly as much like two of them, or the
  // digits do not make a number the clock can show.
  [[nodiscard]] std::optional<std::uint32_t> Read(const GreyRows& frame) const;

 private:
  // What a digit cell can hold: the ten digits, or nothing (the white left of the number).
  static constexpr int kDigitKinds = 10;
  static constexpr int kEmpty = kDigitKinds;

  // The reference nearest to the cell `position` digits from the right, with the cell's sums
  // of squared differences from it and from the next nearest; nothing if the band does not hold
  // the cell.
  struct Match {
    int kind = kEmpty;
    std::uint64_t nearest = 0;
    std::uint64_t nextNearest = 0;
  };
  [[nodiscard]] std::optional<Match> Nearest(const GreyRows& frame, int position) const;

  // Which reference the cell `position` digits from the right shows; nullopt if it looks like
  // none of them, or nearly as much like two.
  [[nodiscard]] std::optional<int> Recognise(const GreyRows& frame, int position) const;
  [[nodiscard]] int CellLeft(int position) const;

  // Reads back clocks drawn on cards of `format` and compressed at its quality, and sets the
  // tolerance from how far they strayed from the references. Throws if one reads wrong.
  void LearnTolerance(const FrameFormat& format);

  FrameSize size_;
  // Where the card draws its clock at that size: right-aligned against clockRightPx_, in a text
  // cell from clockTopPx_ as tall as the font's ascent plus descent.
  int clockRightPx_ = 0;
  int clockTopPx_ = 0;
  int cellHeightPx_ = 0;
  int digitWidthPx_ = 0;
  // The largest mean squared difference of a cell from its reference that is still read.
  std::uint64_t toleranceMeanSquared_ = 0;
  // The references, each a cell of digitWidthPx_ x cellHeightPx_ grey pixels, row by row.
  std::array<std::vector<std::uint8_t>, kDigitKinds + 1> references_;
};

}  // namespace zv::load
