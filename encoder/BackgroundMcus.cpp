/*
 * Draws and codes every MCU of the frame from the background alone, then joins the codes of each
 * background piece into one run.
 */
#include "encoder/BackgroundMcus.h"

#include <cstdint>

#include "encoder/McuLayout.h"
#include "encoder/McuRun.h"
#include "testcard/CardScene.h"

namespace zv {

BackgroundMcus::BackgroundMcus(const McuLayout& layout, const JpegTables& tables)
    : codes_(static_cast<std::size_t>(layout.Count())) {
  const CardGeometry& geometry = layout.Geometry();
  const auto render = [&](const GreyWindow& window) { RenderBackground(geometry, window); };
  for (int i = 0; i < layout.Count(); ++i) {
    codes_[static_cast<std::size_t>(i)] = DrawAndCodeMcu(layout, tables, i, render, store_);
  }
  for (const McuPiece& piece : layout.Pieces()) {
    // Skipped pieces take no place in runs_, so RunCode's ordinal counts background pieces only.
    if (piece.owner != McuOwner::Background) continue;
    runs_.push_back(JoinMcus(tables, &codes_[static_cast<std::size_t>(piece.firstMcu)],
                             store_.Words(), piece.count, runStore_));
  }
}

std::size_t BackgroundMcus::Bytes() const {
  // Counts the code lists by capacity, but the bit stores by the words in use.
  return sizeof(*this) + (codes_.capacity() + runs_.capacity()) * sizeof(McuCode) +
         (store_.WordCount() + runStore_.WordCount()) * sizeof(std::uint64_t);
}

}  // namespace zv
