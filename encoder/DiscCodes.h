// The disc's codes of every position that connections of one format have shown lately, shared
// by all of them. At 640 x 400 a whole turn's positions take about 12 MB and all are kept; at
// larger sizes a turn would take hundreds of megabytes, so only the positions made last are
// kept, within a budget. Every connection draws the disc at the tick it draws its frame, close
// to now, so the positions it needs are the recent ones.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "encoder/DiscMcus.h"

namespace zv {

class DiscCodes {
 public:
  // Keeps at most about `budgetBytes` of entries (always the newest one).
  DiscCodes(const McuLayout& layout, const JpegTables& tables, std::size_t budgetBytes);
  DiscCodes(const DiscCodes&) = delete;
  DiscCodes& operator=(const DiscCodes&) = delete;

  // The entry for `disc`: the shared one if it is kept, else one made now and kept. Two
  // connections that miss the same position at once may both code it; the first kept is used
  // by both. Safe to call from any thread; the entry lives as long as someone holds it.
  std::shared_ptr<const DiscMcus> Find(const DiscPoints& disc);

  // The entries kept, and the memory they hold.
  [[nodiscard]] std::size_t Count() const;
  [[nodiscard]] std::size_t Bytes() const;

 private:
  struct PointsHash {
    std::size_t operator()(const DiscPoints& disc) const;
  };

  const McuLayout& layout_;
  const JpegTables& tables_;
  const std::size_t budgetBytes_;
  mutable std::mutex lock_;
  std::unordered_map<DiscPoints, std::shared_ptr<const DiscMcus>, PointsHash> entries_;
  // The positions kept, oldest first, and their memory.
  std::deque<DiscPoints> order_;
  std::size_t bytes_ = 0;
  // Each MCU's own code at the position made last, which the next one is made from.
  std::shared_ptr<const DiscMcus::McuCodes> newestCodes_;
};

}  // namespace zv
