#include "encoder/McuLayout.h"

#include "testcard/CardScene.h"

namespace zv {

namespace {

bool Inside(const McuRect& rect, int index) {
  const int column = index % kMcuColumns;
  const int row = index / kMcuColumns;
  return column >= rect.firstColumn && column < rect.firstColumn + rect.columns &&
         row >= rect.firstRow && row < rect.firstRow + rect.rows;
}

// The position of an MCU within the field that holds it, or in the frame for the others.
int FieldOrdinal(const McuRect& rect, int index) {
  return (index / kMcuColumns - rect.firstRow) * rect.columns + index % kMcuColumns -
         rect.firstColumn;
}

struct Layout {
  std::array<McuOwner, kMcuCount> owners{};
  std::array<std::int16_t, kMcuCount> ordinals{};
  int discCount = 0;
  std::vector<McuPiece> pieces;
  std::array<std::int16_t, kMcuRows> rowFirstPieces{};
  int backgroundRuns = 0;
  int discRuns = 0;

  void MakePieces() {
    for (int row = 0; row < kMcuRows; ++row) {
      rowFirstPieces[row] = static_cast<std::int16_t>(pieces.size());
      for (int column = 0; column < kMcuColumns;) {
        const int first = row * kMcuColumns + column;
        const McuOwner owner = owners[first];
        int count = 1;
        if (owner == McuOwner::Background || owner == McuOwner::Disc) {
          while (column + count < kMcuColumns && owners[first + count] == owner) ++count;
        }
        int ordinal = ordinals[first];
        if (owner == McuOwner::Background) ordinal = backgroundRuns++;
        if (owner == McuOwner::Disc) ordinal = discRuns++;
        pieces.push_back({owner, static_cast<std::int16_t>(first), static_cast<std::int16_t>(count),
                          static_cast<std::int16_t>(ordinal)});
        column += count;
      }
    }
  }

  int OrdinalIn(int index) const {
    switch (owners[index]) {
      case McuOwner::FrameNumber:
        return FieldOrdinal(kFrameNumberField, index);
      case McuOwner::Clock:
        return FieldOrdinal(kClockField, index);
      case McuOwner::Rate:
        return FieldOrdinal(kRateField, index);
      case McuOwner::Background:
      case McuOwner::Disc:
        break;
    }
    return index;
  }

  Layout() {
    for (int i = 0; i < kMcuCount; ++i) {
      // A text field keeps its MCUs even where the disc reaches into them, and draws the disc
      // there itself.
      if (Inside(kFrameNumberField, i)) {
        owners[i] = McuOwner::FrameNumber;
      } else if (Inside(kClockField, i)) {
        owners[i] = McuOwner::Clock;
      } else if (Inside(kRateField, i)) {
        owners[i] = McuOwner::Rate;
      } else if (DiscCanTouch(McuBox(i))) {
        owners[i] = McuOwner::Disc;
      } else {
        owners[i] = McuOwner::Background;
      }
      ordinals[i] = static_cast<std::int16_t>(OrdinalIn(i));
      if (owners[i] == McuOwner::Disc) ordinals[i] = static_cast<std::int16_t>(discCount++);
    }
    MakePieces();
  }
};

const Layout& TheLayout() {
  // Never destroyed: stream workers may still be reading it while the process ends.
  static const Layout* const layout = new Layout;
  return *layout;
}

}  // namespace

const std::array<McuOwner, kMcuCount>& McuOwners() { return TheLayout().owners; }

int DiscMcuCount() { return TheLayout().discCount; }

const std::array<std::int16_t, kMcuCount>& OwnerOrdinals() { return TheLayout().ordinals; }

const std::vector<McuPiece>& FramePieces() { return TheLayout().pieces; }

const std::array<std::int16_t, kMcuRows>& RowFirstPieces() { return TheLayout().rowFirstPieces; }

int BackgroundRunCount() { return TheLayout().backgroundRuns; }

int DiscRunCount() { return TheLayout().discRuns; }

}  // namespace zv
