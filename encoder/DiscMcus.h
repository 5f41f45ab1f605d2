// The codes of the MCUs that only the disc and the background reach, for one position of the
// disc. The disc takes about 1,200 positions in all, each for a few milliseconds of every turn,
// and every connection shows the same one at the same tick; so each position is coded once, by
// the first connection that needs it, and then shared. An entry is never changed once made.
#pragma once

#include <memory>
#include <vector>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"
#include "testcard/CardScene.h"

namespace zv {

class DiscMcus {
 public:
  // Codes the disc's MCUs for `disc`.
  explicit DiscMcus(const DiscPoints& disc);

  [[nodiscard]] const DiscPoints& Disc() const { return disc_; }
  // The joined code of the disc's `ordinal`th run of MCUs (see FramePieces).
  [[nodiscard]] const McuCode& RunCode(int ordinal) const { return runs_[ordinal]; }
  [[nodiscard]] const std::uint64_t* Words() const { return store_.Words(); }
  [[nodiscard]] std::size_t Bytes() const;

  // The shared entry for `disc`, made and published if no connection has made it yet. Should the
  // shared table have no place for it, the entry is made in `own` and that is returned.
  static const DiscMcus& Find(const DiscPoints& disc, std::unique_ptr<DiscMcus>& own);

 private:
  DiscPoints disc_;
  std::vector<McuCode> runs_;
  BitStore store_;
};

}  // namespace zv
