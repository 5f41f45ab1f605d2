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
  }
};

const Layout& TheLayout() {
  static const Layout layout;  // plain data: nothing to release at exit
  return layout;
}

}  // namespace

const std::array<McuOwner, kMcuCount>& McuOwners() { return TheLayout().owners; }

int DiscMcuCount() { return TheLayout().discCount; }

const std::array<std::int16_t, kMcuCount>& OwnerOrdinals() { return TheLayout().ordinals; }

}  // namespace zv
