// The plain background of the card, MCU by MCU: its pixels and their codes. Made once, on first
// use, and shared by every connection; never changed afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/Constants.h"
#include "encoder/BitStore.h"
#include "encoder/McuCode.h"

namespace zv {

class BackgroundMcus {
 public:
  static const BackgroundMcus& Get();

  // The 16 x 16 pixels of MCU `index`, rows 16 bytes apart.
  [[nodiscard]] const std::uint8_t* Pixels(int index) const {
    return pixels_.data() + static_cast<std::size_t>(index) * kMcuPixels;
  }
  [[nodiscard]] const McuCode& Code(int index) const { return codes_[index]; }
  [[nodiscard]] const std::uint64_t* Words() const { return store_.Words(); }
  // The joined code of the background's `ordinal`th run of MCUs (see FramePieces).
  [[nodiscard]] const McuCode& RunCode(int ordinal) const { return runs_[ordinal]; }
  [[nodiscard]] const std::uint64_t* RunWords() const { return runStore_.Words(); }

 private:
  BackgroundMcus();

  std::vector<std::uint8_t> pixels_;
  std::array<McuCode, kMcuCount> codes_{};
  BitStore store_;
  std::vector<McuCode> runs_;
  BitStore runStore_;
};

}  // namespace zv
