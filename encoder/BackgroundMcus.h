// The plain background of the card, MCU by MCU: the codes of every MCU of the frame as the
// quadrants alone make it, and of the background's runs (McuLayout::Pieces) joined. Made once
// per format and shared by every connection; never changed afterwards.
#pragma once

#include <vector>

#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv {

class JpegTables;
class McuLayout;

class BackgroundMcus {
 public:
  BackgroundMcus(const McuLayout& layout, const JpegTables& tables);

  [[nodiscard]] const McuCode& Code(int index) const {
    return codes_[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] const std::uint64_t* Words() const { return store_.Words(); }
  // The joined code of the background's `ordinal`th run of MCUs (see McuLayout::Pieces).
  [[nodiscard]] const McuCode& RunCode(int ordinal) const {
    return runs_[static_cast<std::size_t>(ordinal)];
  }
  [[nodiscard]] const std::uint64_t* RunWords() const { return runStore_.Words(); }
  // The memory it holds.
  [[nodiscard]] std::size_t Bytes() const;

 private:
  std::vector<McuCode> codes_;
  BitStore store_;
  std::vector<McuCode> runs_;
  BitStore runStore_;
};

}  // namespace zv
