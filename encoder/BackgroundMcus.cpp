#include "encoder/BackgroundMcus.h"

#include "encoder/McuEncoder.h"
#include "encoder/McuLayout.h"
#include "encoder/McuRun.h"
#include "testcard/CardScene.h"

namespace zv {

// Never destroyed: stream workers may still be using it while the process ends.
const BackgroundMcus& BackgroundMcus::Get() {
  static const BackgroundMcus* const background = new BackgroundMcus;
  return *background;
}

BackgroundMcus::BackgroundMcus() : pixels_(static_cast<std::size_t>(kMcuCount) * kMcuPixels) {
  for (int i = 0; i < kMcuCount; ++i) {
    std::uint8_t* pixels = pixels_.data() + static_cast<std::size_t>(i) * kMcuPixels;
    RenderBackground(GreyWindow{pixels, kMcuSizePx, McuBox(i)});
    codes_[i] = EncodeMcu(pixels, kMcuSizePx, store_);
  }
  for (const McuPiece& piece : FramePieces()) {
    if (piece.owner != McuOwner::Background) continue;
    runs_.push_back(JoinMcus(&codes_[piece.firstMcu], store_.Words(), piece.count, runStore_));
  }
}

}  // namespace zv
