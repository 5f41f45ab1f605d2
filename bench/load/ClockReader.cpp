#include "bench/load/ClockReader.h"

#include <algorithm>
#include <limits>
#include <string>

#include "bench/load/JpegTopDecoder.h"
#include "core/Constants.h"
#include "core/Error.h"
#include "core/TMemoryStream.h"
#include "encoder/JpegCompressor.h"
#include "testcard/CardPlaces.h"
#include "testcard/DrawTestCard.h"
#include "testcard/TBitmap.h"

namespace zv::load {
namespace {

// A 32-bit tick count has at most ten digits.
constexpr int kMaxDigits = 10;

// The least tolerance: a cell whose mean squared difference from its nearest reference is above
// this holds something else than a digit or the white ground. JPEG's losses at quality 90 stay
// far below it, and two different digits lie far above it. At lower qualities the tolerance
// grows to twice the largest difference of the clocks read back when the reader is made.
constexpr std::uint64_t kLeastToleranceMeanSquared = 400;
constexpr std::uint64_t kToleranceMargin = 2;

// A cell is read only if its next nearest reference is more than this many times as far (in
// squared differences) as its nearest: one that looks nearly as much like two digits is refused
// rather than guessed, as happens where the digits are a few pixels wide and JPEG blurs them.
constexpr std::uint64_t kNextNearestRatio = 2;

// The clocks read back when the reader is made: the ten digits alone, numbers of every length
// up to ten digits, and numbers whose nine lowest digits count up from each digit in turn, which
// put every digit at each of those places (but 0 at the ninth, where it would lead).
std::vector<std::uint32_t> SampleTicks() {
  std::vector<std::uint32_t> ticks;
  for (std::uint32_t digit = 0; digit <= 9; ++digit) ticks.push_back(digit);
  for (const std::uint32_t tick : {12U, 345U, 6789U, 10203U, 999999U, 1000000U, 87654321U,
                                   1023456789U, 2000000000U, 4294967295U}) {
    ticks.push_back(tick);
  }
  for (std::uint32_t first = 0; first <= 9; ++first) {
    std::uint32_t tick = 0;
    for (std::uint32_t place = 0; place < 9; ++place) tick = tick * 10 + (first + place) % 10;
    ticks.push_back(tick);
  }
  return ticks;
}

// The grey level of a bitmap pixel: the card is grey, so any of its colour bytes will do.
std::uint8_t GreyAt(const TBitmap& bitmap, int x, int y) {
  return bitmap.Pixels()[static_cast<std::ptrdiff_t>(y) * bitmap.Stride() + x * 4];
}

int RoundUp(int value, int step) { return (value + step - 1) / step * step; }

}  // namespace

ClockReader::ClockReader(const FrameFormat& format) : size_(format.size) {
  if (!FrameSizeAllowed(size_)) throw Exception("no card is drawn at " + FrameSizeText(size_));
  const CardPlaces places = CardPlacesFor(size_);
  clockRightPx_ = places.clockRight;
  clockTopPx_ = places.clockY;
  TBitmap bitmap(size_.widthPx, size_.heightPx);
  TCanvas& canvas = bitmap.Canvas();
  canvas.SetFont(kCardFontFamily, places.fontEmPx);
  cellHeightPx_ = canvas.CellHeightPx();
  digitWidthPx_ = canvas.TextWidth("0");
  // The cells are only where the reader looks for them if every digit has the same advance.
  for (int digit = 0; digit < kDigitKinds; ++digit) {
    if (digitWidthPx_ <= 0 || canvas.TextWidth(std::to_string(digit)) != digitWidthPx_) {
      throw Exception("the card font's digits are not all equally wide");
    }
  }
  const auto cut = [&](int position) {
    std::vector<std::uint8_t> cell;
    cell.reserve(static_cast<std::size_t>(digitWidthPx_) * cellHeightPx_);
    for (int y = clockTopPx_; y < clockTopPx_ + cellHeightPx_; ++y) {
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
  LearnTolerance(format);
}

void ClockReader::LearnTolerance(const FrameFormat& format) {
  // Only the band around the clock is compressed: a block's code depends on its own pixels
  // alone, so a band cut at block edges decodes to what the whole frame has there, for a small
  // part of the cost at large sizes. Its edges lie on MCU edges (16 pixels), or on the frame's.
  const int bandLeft = Left() / kMcuSizePx * kMcuSizePx;
  const int bandRight = std::min(size_.widthPx, RoundUp(Right(), kMcuSizePx));
  const int bandRows = std::min(size_.heightPx, RoundUp(Rows(), kMcuSizePx));
  TBitmap bitmap(size_.widthPx, size_.heightPx);
  JpegCompressor compressor(format.quality);
  JpegTopDecoder decoder;
  GreyRows band;
  const std::string where = FrameSizeText(size_) + " and quality " + std::to_string(format.quality);

  std::uint64_t worst = 0;
  const std::uint64_t pixels = static_cast<std::uint64_t>(digitWidthPx_) * cellHeightPx_;
  for (const std::uint32_t tick : SampleTicks()) {
    DrawTestCard(bitmap, tick, 0, 0);
    TMemoryStream jpeg;
    compressor.Compress(bitmap.Pixels() + static_cast<std::ptrdiff_t>(bandLeft) * 4,
                        bandRight - bandLeft, bandRows, bitmap.Stride(), jpeg);
    const std::vector<std::uint8_t> bytes = jpeg.Bytes();
    if (!decoder.Decode(bytes, Rows(), Left() - bandLeft, Right() - bandLeft, band)) {
      throw Exception("the clock's band does not decode at " + where);
    }
    // The band's columns as the whole frame numbers them.
    band.left += bandLeft;
    const std::string digits = std::to_string(tick);
    const int length = static_cast<int>(digits.size());
    for (int position = 0; position <= std::min(length, kMaxDigits - 1); ++position) {
      const int kind = position < length
                           ? digits[static_cast<std::size_t>(length - 1 - position)] - '0'
                           : kEmpty;
      const std::optional<Match> match = Nearest(band, position);
      if (!match || match->kind != kind ||
          match->nextNearest <= kNextNearestRatio * match->nearest) {
        throw Exception("the clock cannot be read at " + where +
                        ": JPEG blurs its digits too much to tell them apart");
      }
      worst = std::max(worst, match->nearest / pixels);
    }
  }
  toleranceMeanSquared_ = std::max(kLeastToleranceMeanSquared, kToleranceMargin * worst);
}

int ClockReader::Rows() const { return clockTopPx_ + cellHeightPx_; }
int ClockReader::Left() const { return CellLeft(kMaxDigits - 1); }
int ClockReader::Right() const { return clockRightPx_; }

int ClockReader::CellLeft(int position) const {
  return clockRightPx_ - digitWidthPx_ * (position + 1);
}

std::optional<ClockReader::Match> ClockReader::Nearest(const GreyRows& frame, int position) const {
  const int left = CellLeft(position);
  const int right = left + digitWidthPx_;
  const int bottom = clockTopPx_ + cellHeightPx_;
  if (!frame.Holds(left, clockTopPx_) || !frame.Holds(right - 1, bottom - 1)) return std::nullopt;

  Match match;
  match.nearest = std::numeric_limits<std::uint64_t>::max();
  match.nextNearest = std::numeric_limits<std::uint64_t>::max();
  for (int kind = 0; kind <= kEmpty; ++kind) {
    const std::vector<std::uint8_t>& reference = references_[static_cast<std::size_t>(kind)];
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (int y = clockTopPx_; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const int delta = int{frame.At(x, y)} - int{reference[i++]};
        difference += static_cast<std::uint64_t>(delta * delta);
      }
    }
    if (difference < match.nearest) {
      match.nextNearest = match.nearest;
      match.nearest = difference;
      match.kind = kind;
    } else if (difference < match.nextNearest) {
      match.nextNearest = difference;
    }
  }
  return match;
}

std::optional<int> ClockReader::Recognise(const GreyRows& frame, int position) const {
  const std::optional<Match> match = Nearest(frame, position);
  if (!match) return std::nullopt;
  const std::uint64_t pixels = static_cast<std::uint64_t>(digitWidthPx_) * cellHeightPx_;
  if (match->nearest > toleranceMeanSquared_ * pixels) return std::nullopt;
  if (match->nextNearest <= kNextNearestRatio * match->nearest) return std::nullopt;
  return match->kind;
}

std::optional<std::uint32_t> ClockReader::Read(const GreyRows& frame) const {
  if (frame.frameWidthPx != size_.widthPx || frame.frameHeightPx != size_.heightPx) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  std::uint64_t scale = 1;
  int digits = 0;
  int leading = 0;
  // The number ends at the first empty cell, or with its tenth digit: left of that, the card may
  // show anything (at some sizes, the edge of the disc).
  for (int position = 0; position < kMaxDigits; ++position) {
    const auto kind = Recognise(frame, position);
    if (!kind) return std::nullopt;
    if (*kind == kEmpty) break;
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
