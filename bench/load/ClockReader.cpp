#include "bench/load/ClockReader.h"

#include <limits>
#include <string>

#include "core/Constants.h"
#include "core/Error.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"

namespace zv::load {
namespace {

// Where the card draws its clock: right-aligned against x = 630, in a text cell from y = 10
// as tall as the card font's ascent plus descent.
constexpr int kClockRightPx = 630;
constexpr int kClockTopPx = 10;
constexpr int kCellHeightPx = 46;

// A 32-bit tick count has at most ten digits.
constexpr int kMaxDigits = 10;

// A cell whose mean squared difference from its nearest reference is above this holds something
// else than a digit or the white ground: JPEG's losses at the stream's quality stay far below
// it, and two different digits lie far above it.
constexpr std::uint64_t kMaxMeanSquaredDifference = 400;

// The grey level of a bitmap pixel: the card is grey, so any of its colour bytes will do.
std::uint8_t GreyAt(const TBitmap& bitmap, int x, int y) {
  return bitmap.Pixels()[static_cast<std::ptrdiff_t>(y) * bitmap.Stride() + x * 4];
}

}  // namespace

ClockReader::ClockReader() {
  TBitmap bitmap(kFrameWidthPx, kFrameHeightPx);
  TCanvas& canvas = bitmap.Canvas();
  canvas.SetFont(kCardFontFamily, kCardFontEmPx);
  digitWidthPx_ = canvas.TextWidth("0");
  // The cells are only where the reader looks for them if every digit has the same advance.
  for (int digit = 0; digit < kDigitKinds; ++digit) {
    if (digitWidthPx_ <= 0 || canvas.TextWidth(std::to_string(digit)) != digitWidthPx_) {
      throw Exception("the card font's digits are not all equally wide");
    }
  }
  const auto cut = [&](int position) {
    std::vector<std::uint8_t> cell;
    cell.reserve(static_cast<std::size_t>(digitWidthPx_) * kCellHeightPx);
    for (int y = kClockTopPx; y < kClockTopPx + kCellHeightPx; ++y) {
      for (int x = CellLeft(position); x < CellLeft(position) + digitWidthPx_; ++x) {
        cell.push_back(GreyAt(bitmap, x, y));
      }
    }
    return cell;
  };
  // A one-digit clock shows that digit in the last cell and leaves the cell before it empty.
  for (int digit = 0; digit < kDigitKinds; ++digit) {
    DrawTestCard(bitmap, static_cast<std::uint32_t>(digit), 0, 0);
    references_[static_cast<std::size_t>(digit)] = cut(0);
    if (digit == 0) references_[kEmpty] = cut(1);
  }
}

int ClockReader::Rows() const { return kClockTopPx + kCellHeightPx; }
int ClockReader::Left() const { return CellLeft(kMaxDigits); }
int ClockReader::Right() const { return kClockRightPx; }

int ClockReader::CellLeft(int position) const {
  return kClockRightPx - digitWidthPx_ * (position + 1);
}

std::optional<int> ClockReader::Recognise(const GreyRows& frame, int position) const {
  const int left = CellLeft(position);
  const int right = left + digitWidthPx_;
  const int bottom = kClockTopPx + kCellHeightPx;
  if (!frame.Holds(left, kClockTopPx) || !frame.Holds(right - 1, bottom - 1)) return std::nullopt;

  std::optional<int> best;
  std::uint64_t bestDifference = std::numeric_limits<std::uint64_t>::max();
  for (int kind = 0; kind <= kEmpty; ++kind) {
    const std::vector<std::uint8_t>& reference = references_[static_cast<std::size_t>(kind)];
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (int y = kClockTopPx; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const int delta = int{frame.At(x, y)} - int{reference[i++]};
        difference += static_cast<std::uint64_t>(delta * delta);
      }
    }
    if (difference < bestDifference) {
      bestDifference = difference;
      best = kind;
    }
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(digitWidthPx_) * kCellHeightPx;
  if (bestDifference > kMaxMeanSquaredDifference * pixels) return std::nullopt;
  return best;
}

std::optional<std::uint32_t> ClockReader::Read(const GreyRows& frame) const {
  std::uint64_t value = 0;
  std::uint64_t scale = 1;
  int digits = 0;
  int leading = 0;
  // The number ends at the first empty cell, which a ten-digit number must have as well.
  for (int position = 0; position <= kMaxDigits; ++position) {
    const auto kind = Recognise(frame, position);
    if (!kind) return std::nullopt;
    if (*kind == kEmpty) break;
    if (position == kMaxDigits) return std::nullopt;
    value += static_cast<std::uint64_t>(*kind) * scale;
    scale *= 10;
    leading = *kind;
    ++digits;
  }
  if (digits == 0 || (digits > 1 && leading == 0)) return std::nullopt;
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace zv::load
