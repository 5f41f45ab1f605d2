// The codes of the MCUs that only the disc and the background reach, for one position of the
// disc. The disc takes a few thousand positions in a turn (about 1,200 at 640 x 400, more as it
// grows), each for a few milliseconds, and every connection shows the same one at the same tick;
// so each position is coded once, by the first connection that needs it, and then shared
// (DiscCodes). An entry is never changed once made.
#pragma once

#include <vector>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"
#include "testcard/CardScene.h"

namespace zv {

class JpegTables;
class McuLayout;

class DiscMcus {
 public:
  // The code of each of the disc's MCUs on its own, by its ordinal among them, for one position:
  // what the next position's entry is made from. Only the last one made is kept (DiscCodes).
  struct McuCodes {
    DiscPoints disc;
    std::vector<McuCode> codes;
    BitStore store;
  };

  // Codes the disc's MCUs of `layout` for `disc`, and leaves each MCU's own code in `own`. With
  // a `base`, the codes of another position of the same layout, only the MCUs whose pixels the
  // move from that position can change are drawn and coded; the others' codes are copied from
  // it. A turn of a few milliseconds changes the MCUs along the four rays only, a small share.
  DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc,
           const McuCodes* base, McuCodes& own);
  DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc,
           const McuCodes* base, McuCodes&& own);
  // The same, coding every MCU and keeping no MCU's own code.
  DiscMcus(const McuLayout& layout, const JpegTables& tables, const DiscPoints& disc);

  [[nodiscard]] const DiscPoints& Disc() const { return disc_; }
  // The joined code of the disc's `ordinal`th run of MCUs (see McuLayout::Pieces).
  [[nodiscard]] const McuCode& RunCode(int ordinal) const {
    return runs_[static_cast<std::size_t>(ordinal)];
  }
  [[nodiscard]] const std::uint64_t* Words() const { return store_.Words(); }
  // The memory the entry holds.
  [[nodiscard]] std::size_t Bytes() const;
  // How many of the disc's MCUs were drawn and coded for this entry, rather than copied.
  [[nodiscard]] int CodedMcus() const { return codedMcus_; }

 private:
  DiscPoints disc_;
  // The joined code of each run, in one store, for writing frames.
  std::vector<McuCode> runs_;
  BitStore store_;
  int codedMcus_ = 0;
};

}  // namespace zv
