#include "encoder/DiscMcus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "encoder/McuLayout.h"
#include "encoder/McuRun.h"

namespace zv {

namespace {

// Whether a pixel of a box can be shaded differently with the disc at `after` than at `before`.
// A pixel's shade depends on which side of each of the four rays' lines its centre lies and on
// whether it lies within half a pixel of a ray; the circle itself does not move. Both are
// unchanged for a pixel on the same strict side of a ray's line before and after, so a box can
// change only where, for some ray, the sign of the cross product with the old ray and with the
// new one can differ. The cross products are linear, so their extremes over the box are at its
// corners; the box is widened by a pixel to take in the rays' outlines and the pixel centres on
// its edge. The test may say "can change" for a box that does not, never the other way.
class DiscMove {
 public:
  DiscMove(const DiscOutline& outline, const DiscPoints& before, const DiscPoints& after)
      : centreX_(outline.CentreX()), centreY_(outline.CentreY()) {
    for (int k = 0; k < 4; ++k) {
      Ray ray{before.xy[2 * k] - centreX_,
              before.xy[2 * k + 1] - centreY_,
              after.xy[2 * k] - centreX_,
              after.xy[2 * k + 1] - centreY_,
              0.0,
              0.0};
      if (ray.ox == ray.nx && ray.oy == ray.ny) continue;
      ray.oldLength = std::hypot(static_cast<double>(ray.ox), static_cast<double>(ray.oy));
      ray.newLength = std::hypot(static_cast<double>(ray.nx), static_cast<double>(ray.ny));
      rays_[moved_++] = ray;
    }
  }

  [[nodiscard]] bool MayChange(const PixelBox& box) const {
    const long long left = box.left - 1 - centreX_;
    const long long right = box.right + 1 - centreX_;
    const long long top = box.top - 1 - centreY_;
    const long long bottom = box.bottom + 1 - centreY_;
    // Most boxes lie wholly on one side of both lines of every ray, far from them: their centre
    // is further from each line than half the box's diagonal, on the same side of both.
    const double middleX = static_cast<double>(left + right) / 2.0;
    const double middleY = static_cast<double>(top + bottom) / 2.0;
    // Every box is an MCU widened by a pixel on each side.
    constexpr double kHalfDiagonal = (kMcuSizePx + 2) * 0.7071067811865476 + 1e-9;
    for (int r = 0; r < moved_; ++r) {
      const Ray& ray = rays_[r];
      const double oldCross =
          static_cast<double>(ray.ox) * middleY - static_cast<double>(ray.oy) * middleX;
      const double newCross =
          static_cast<double>(ray.nx) * middleY - static_cast<double>(ray.ny) * middleX;
      if ((oldCross > 0) == (newCross > 0) && std::abs(oldCross) > kHalfDiagonal * ray.oldLength &&
          std::abs(newCross) > kHalfDiagonal * ray.newLength) {
        continue;
      }
      const long long xs[4] = {left, right, left, right};
      const long long ys[4] = {top, top, bottom, bottom};
      long long oldMin = 0;
      long long oldMax = 0;
      long long newMin = 0;
      long long newMax = 0;
      for (int c = 0; c < 4; ++c) {
        const long long oldCorner = ray.ox * ys[c] - ray.oy * xs[c];
        const long long newCorner = ray.nx * ys[c] - ray.ny * xs[c];
        oldMin = c == 0 ? oldCorner : std::min(oldMin, oldCorner);
        oldMax = c == 0 ? oldCorner : std::max(oldMax, oldCorner);
        newMin = c == 0 ? newCorner : std::min(newMin, newCorner);
        newMax = c == 0 ? newCorner : std::max(newMax, newCorner);
      }
      if ((oldMin <= 0 && newMax >= 0) || (oldMax >= 0 && newMin <= 0)) return true;
    }
    return false;
  }

 private:
  // A ray that moved, from (ox, oy) to (nx, ny) relative to the centre, and their lengths.
  struct Ray {
    long long ox;
    long long oy;
    long long nx;
    long long ny;
    double oldLength;
    double newLength;
  };

  int centreX_;
  int centreY_;
  std::array<Ray, 4> rays_{};
  int moved_ = 0;
};

// Appends a copy of `code`'s bits, kept in `from`, to `to`, and returns the copy's code.
McuCode CopyCode(const McuCode& code, const std::uint64_t* from, BitStore& to) {
  std::vector<std::uint64_t>& words = to.Storage();
  McuCode copy = code;
  copy.firstWord = static_cast<std::uint32_t>(words.size());
  const std::uint32_t count = (code.bitCount + 63) / 64;
  words.insert(words.end(), from + code.firstWord, from + code.firstWord + count);
  return copy;
}

}  // namespace

DiscMcus::DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc)
    : DiscMcus(layout, tables, disc, nullptr, McuCodes{}) {}

DiscMcus::DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc,
                   const McuCodes* base, McuCodes&& own)
    : DiscMcus(layout, tables, disc, base, own) {}

DiscMcus::DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc,
                   const McuCodes* base, McuCodes& own)
    : disc_(disc) {
  own.disc = disc;
  own.codes.assign(static_cast<std::size_t>(layout.DiscMcuCount()), McuCode{});
  own.store.Clear();
  if (base != nullptr) own.store.Storage().reserve(base->store.WordCount());
  const std::optional<DiscMove> move =
      base != nullptr
          ? std::optional<DiscMove>(std::in_place, layout.Geometry().Disc(), base->disc, disc)
          : std::nullopt;
  // Each MCU is coded (or copied) into the entry's store of MCUs, then each run's MCUs are
  // joined into the store the frames are written from.
  runs_.reserve(static_cast<std::size_t>(layout.DiscRunCount()));
  const CardGeometry& geometry = layout.Geometry();
  const auto render = [&](const GreyWindow& window) {
    RenderBackgroundAndDisc(geometry, disc, window);
  };
  const std::vector<std::int32_t>& ordinals = layout.Ordinals();
  for (const McuPiece& piece : layout.Pieces()) {
    if (piece.owner != McuOwner::Disc) continue;
    const auto first = static_cast<std::size_t>(ordinals[static_cast<std::size_t>(piece.firstMcu)]);
    for (int i = 0; i < piece.count; ++i) {
      const int index = piece.firstMcu + i;
      McuCode& code = own.codes[first + static_cast<std::size_t>(i)];
      if (move && !move->MayChange(layout.Box(index))) {
        code = CopyCode(base->codes[first + static_cast<std::size_t>(i)], base->store.Words(),
                        own.store);
      } else {
        code = DrawAndCodeMcu(layout, tables, index, render, own.store);
        ++codedMcus_;
      }
    }
    runs_.push_back(JoinMcus(tables, &own.codes[first], own.store.Words(), piece.count, store_));
  }
  store_.Storage().shrink_to_fit();
}

std::size_t DiscMcus::Bytes() const {
  return sizeof(*this) + runs_.capacity() * sizeof(McuCode) +
         store_.WordCount() * sizeof(std::uint64_t);
}

}  // namespace zv
