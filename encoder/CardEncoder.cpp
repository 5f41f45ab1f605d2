#include "encoder/CardEncoder.h"

#include <jerror.h>

#include <algorithm>

#include "encoder/BackgroundMcus.h"
#include "encoder/JpegError.h"
#include "encoder/McuEncoder.h"
#include "encoder/McuLayout.h"

namespace zv {

namespace {

// The first MCU in raster order that the disc owns.
int FirstDiscMcu() {
  static const int first = [] {
    const auto& owners = McuOwners();
    return static_cast<int>(std::find(owners.begin(), owners.end(), McuOwner::Disc) -
                            owners.begin());
  }();
  return first;
}

}  // namespace

CardEncoder::CardEncoder()
    : frameNumber_(kFrameNumberField), clock_(kClockField), rate_(kRateField) {}

void CardEncoder::Draw(std::uint32_t tickMs, std::int32_t frameNumber,
                       std::int32_t rateBytesPerSec) {
  scene_ = MakeCardScene(tickMs, frameNumber, rateBytesPerSec);
  textsInFields_ = frameNumber_.Holds(scene_.frameNumber) && clock_.Holds(scene_.clock) &&
                   rate_.Holds(scene_.rate);
  if (textsInFields_) {
    const DiscChange disc =
        everDrawn_ && scene_.disc == drawnDisc_ ? DiscChange::Same : DiscChange::Moved;
    frameNumber_.Draw(scene_.frameNumber, disc);
    clock_.Draw(scene_.clock, disc);
    rate_.Draw(scene_.rate, disc);
    drawnDisc_ = scene_.disc;
    everDrawn_ = true;
  }
  stage_ = Stage::Drawn;
}

void CardEncoder::Code() {
  if (stage_ != Stage::Drawn) return;
  if (textsInFields_) {
    firstChanged_ = std::min(
        {firstChanged_, frameNumber_.Code(scene_), clock_.Code(scene_), rate_.Code(scene_)});
    disc_ = &DiscMcus::Find(scene_.disc, ownDisc_);
    if (disc_ != fileDisc_) firstChanged_ = std::min(firstChanged_, FirstDiscMcu());
  }
  stage_ = Stage::Coded;
}

void CardEncoder::Save(TMemoryStream& stream) {
  if (stage_ != Stage::Coded) ThrowJpegError(JERR_EMPTY_IMAGE);
  if (!textsInFields_) {
    SaveWhole(stream);
    return;
  }
  // The stream still holding the file this encoder wrote last is what lets it write only what
  // changed; a stream emptied or written by anything else gets the whole file. Storage and size
  // alone cannot tell: another writer may have left a file as long in the same storage. The
  // stamp can, as every write gives a new one.
  if (!fileValid_ || stream.Stamp() != fileStamp_ || stream.Data() != fileData_ ||
      stream.Size() != fileSize_) {
    firstChanged_ = 0;
  }
  if (firstChanged_ < kMcuCount) WriteFile(stream);
}

void CardEncoder::WriteFile(TMemoryStream& stream) {
  std::vector<std::uint8_t>& file = stream.Storage();
  const std::vector<McuPiece>& pieces = FramePieces();
  const BackgroundMcus& background = BackgroundMcus::Get();
  const int firstRow = firstChanged_ / kMcuColumns;
  fileValid_ = false;
  if (firstRow == 0) {
    file.clear();
    writer_.Begin(file);
  } else {
    writer_.Resume(file, rowMarks_[firstRow]);
  }
  for (std::size_t p = RowFirstPieces()[firstRow]; p < pieces.size(); ++p) {
    const McuPiece& piece = pieces[p];
    if (piece.firstMcu % kMcuColumns == 0) rowMarks_[piece.firstMcu / kMcuColumns] = writer_.Here();
    const int ordinal = piece.ordinal;
    switch (piece.owner) {
      case McuOwner::Background:
        writer_.Add(background.RunCode(ordinal), background.RunWords());
        break;
      case McuOwner::Disc:
        writer_.Add(disc_->RunCode(ordinal), disc_->Words());
        break;
      case McuOwner::FrameNumber:
        writer_.Add(frameNumber_.Code(ordinal), frameNumber_.Words(ordinal));
        break;
      case McuOwner::Clock:
        writer_.Add(clock_.Code(ordinal), clock_.Words(ordinal));
        break;
      case McuOwner::Rate:
        writer_.Add(rate_.Code(ordinal), rate_.Words(ordinal));
        break;
    }
  }
  writer_.Finish();
  fileValid_ = true;
  fileStamp_ = stream.Stamp();
  fileData_ = file.data();
  fileSize_ = file.size();
  fileDisc_ = disc_;
  firstChanged_ = kMcuCount;
}

void CardEncoder::SaveWhole(TMemoryStream& stream) {
  // Texts this wide never occur on the card, but should one, the frame is still exact: each MCU
  // is drawn with everything the scene shows there.
  BitStore store;
  std::vector<McuCode> codes(kMcuCount);
  std::uint8_t pixels[kMcuPixels];
  for (int i = 0; i < kMcuCount; ++i) {
    RenderCardScene(scene_, GreyWindow{pixels, kMcuSizePx, McuBox(i)});
    codes[i] = EncodeMcu(pixels, kMcuSizePx, store);
  }
  fileValid_ = false;
  std::vector<std::uint8_t>& file = stream.Storage();
  file.clear();
  writer_.Begin(file);
  for (const McuCode& code : codes) writer_.Add(code, store.Words());
  writer_.Finish();
}

}  // namespace zv
