#include "encoder/DiscMcus.h"

#include <cstdint>

#include "encoder/McuLayout.h"
#include "encoder/McuRun.h"

namespace zv {

DiscMcus::DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc)
    : disc_(disc) {
  // Each run is coded MCU by MCU into a scratch store, then joined into the entry's own.
  runs_.reserve(static_cast<std::size_t>(layout.DiscRunCount()));
  const CardGeometry& geometry = layout.Geometry();
  const auto render = [&](const GreyWindow& window) {
    RenderBackgroundAndDisc(geometry, disc, window);
  };
  BitStore scratch;
  std::vector<McuCode> codes;
  for (const McuPiece& piece : layout.Pieces()) {
    if (piece.owner != McuOwner::Disc) continue;
    scratch.Clear();
    codes.clear();
    for (int i = piece.firstMcu; i < piece.firstMcu + piece.count; ++i) {
      codes.push_back(DrawAndCodeMcu(layout, tables, i, render, scratch));
    }
    runs_.push_back(JoinMcus(tables, codes.data(), scratch.Words(), piece.count, store_));
  }
  store_.Storage().shrink_to_fit();
}

std::size_t DiscMcus::Bytes() const {
  return sizeof(*this) + runs_.capacity() * sizeof(McuCode) +
         store_.WordCount() * sizeof(std::uint64_t);
}

}  // namespace zv
