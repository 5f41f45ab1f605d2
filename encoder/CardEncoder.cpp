#include "encoder/CardEncoder.h"

#include <jerror.h>

#include <algorithm>

#include "encoder/JpegError.h"
#include "encoder/McuLayout.h"
#include "testcard/CardLabel.h"

namespace zv {

CardEncoder::CardEncoder(const CardCodec& codec, std::string_view label)
    : codec_(codec),
      frameNumber_(codec, codec.Layout().FrameNumberField()),
      clock_(codec, codec.Layout().ClockField()),
      rate_(codec, codec.Layout().RateField()),
      label_(label.empty() ? PlacedText{} : PlaceLabel(codec.Geometry(), label)),
      rowMarks_(static_cast<std::size_t>(codec.Layout().Rows())) {
  const McuLayout& layout = codec.Layout();
  if (layout.LabelFieldRect().Count() > 0) labelField_.emplace(codec, layout.LabelFieldRect());
  const PixelBox reach = label_.reach.Intersection(codec.Geometry().FrameBox());
  if (label_.length == 0 || reach.Empty()) return;
  // Where the label's field gave MCUs up to another text's field, that field draws the label
  // there: it must draw them once, as the label never changes. Where no field keeps them (a
  // codec without a label field), every frame is made whole.
  const int lastColumn = (reach.right - 1) / kMcuSizePx;
  const int lastRow = (reach.bottom - 1) / kMcuSizePx;
  for (int row = reach.top / kMcuSizePx; row <= lastRow; ++row) {
    for (int column = reach.left / kMcuSizePx; column <= lastColumn; ++column) {
      switch (layout.Owner(row * layout.Columns() + column)) {
        case McuOwner::Label:
          break;
        case McuOwner::FrameNumber:
          frameNumber_.MarkForCode(reach);
          break;
        case McuOwner::Clock:
          clock_.MarkForCode(reach);
          break;
        case McuOwner::Rate:
          rate_.MarkForCode(reach);
          break;
        case McuOwner::Background:
        case McuOwner::Disc:
          labelInFields_ = false;
          break;
      }
    }
  }
}

CardEncoder::CardEncoder() : CardEncoder(CardCodec::Default()) {}

void CardEncoder::Draw(std::uint32_t tickMs, std::int32_t frameNumber,
                       std::int32_t rateBytesPerSec) {
  scene_ = MakeCardScene(codec_.Geometry(), tickMs, frameNumber, rateBytesPerSec, label_);
  textsInFields_ = labelInFields_ && frameNumber_.Holds(scene_.frameNumber) &&
                   clock_.Holds(scene_.clock) && rate_.Holds(scene_.rate);
  if (textsInFields_) {
    const DiscChange disc =
        everDrawn_ && scene_.disc == drawnDisc_ ? DiscChange::Same : DiscChange::Moved;
    frameNumber_.Draw(scene_.frameNumber, disc);
    clock_.Draw(scene_.clock, disc);
    rate_.Draw(scene_.rate, disc);
    if (labelField_) labelField_->Draw(scene_.label, disc);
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
    if (labelField_) firstChanged_ = std::min(firstChanged_, labelField_->Code(scene_));
    // A connection that draws faster than the disc turns shows one position for several
    // frames, and needs no look into the shared table for them.
    if (disc_ == nullptr || disc_->Disc() != scene_.disc) {
      disc_ = codec_.Discs().Find(scene_.disc);
    }
    if (disc_ != fileDisc_) {
      firstChanged_ = std::min(firstChanged_, codec_.Layout().FirstDiscMcu());
    }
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
  if (firstChanged_ < codec_.Layout().Count()) WriteFile(stream);
}

void CardEncoder::WriteFile(TMemoryStream& stream) {
  std::vector<std::uint8_t>& file = stream.Storage();
  const McuLayout& layout = codec_.Layout();
  const std::vector<McuPiece>& pieces = layout.Pieces();
  const BackgroundMcus& background = codec_.Background();
  const int columns = layout.Columns();
  const int firstRow = firstChanged_ / columns;
  fileValid_ = false;
  if (firstRow == 0) {
    file.clear();
    writer_.Begin(file, codec_.Tables());
  } else {
    writer_.Resume(file, rowMarks_[static_cast<std::size_t>(firstRow)], codec_.Tables());
  }
  // The parts of a row go to the writer a batch at a time, gathered on the stack: most are text
  // MCUs of a few bits, for which a call each would cost more than writing them.
  constexpr std::size_t kBatchParts = 64;
  ScanWriter::Part batch[kBatchParts];
  const std::vector<std::int32_t>& rowFirstPieces = layout.RowFirstPieces();
  for (int row = firstRow; row < layout.Rows(); ++row) {
    rowMarks_[static_cast<std::size_t>(row)] = writer_.Here();
    const auto first = static_cast<std::size_t>(rowFirstPieces[static_cast<std::size_t>(row)]);
    const std::size_t end =
        row + 1 < layout.Rows()
            ? static_cast<std::size_t>(rowFirstPieces[static_cast<std::size_t>(row) + 1])
            : pieces.size();
    std::size_t gathered = 0;
    for (std::size_t p = first; p < end; ++p) {
      const McuPiece& piece = pieces[p];
      const int ordinal = piece.ordinal;
      switch (piece.owner) {
        case McuOwner::Background:
          batch[gathered] = ScanWriter::PartOf(background.RunCode(ordinal), background.RunWords());
          break;
        case McuOwner::Disc:
          batch[gathered] = ScanWriter::PartOf(disc_->RunCode(ordinal), disc_->Words());
          break;
        case McuOwner::FrameNumber:
          batch[gathered] =
              ScanWriter::PartOf(frameNumber_.Code(ordinal), frameNumber_.Words(ordinal));
          break;
        case McuOwner::Clock:
          batch[gathered] = ScanWriter::PartOf(clock_.Code(ordinal), clock_.Words(ordinal));
          break;
        case McuOwner::Rate:
          batch[gathered] = ScanWriter::PartOf(rate_.Code(ordinal), rate_.Words(ordinal));
          break;
        case McuOwner::Label:
          batch[gathered] =
              ScanWriter::PartOf(labelField_->Code(ordinal), labelField_->Words(ordinal));
          break;
      }
      if (++gathered == kBatchParts) {
        writer_.Add(batch, gathered);
        gathered = 0;
      }
    }
    writer_.Add(batch, gathered);
  }
  writer_.Finish();
  fileValid_ = true;
  fileStamp_ = stream.Stamp();
  fileData_ = file.data();
  fileSize_ = file.size();
  fileDisc_ = disc_;
  firstChanged_ = layout.Count();
}

void CardEncoder::SaveWhole(TMemoryStream& stream) {
  // Texts this wide never occur on the card, nor a label outside the fields, unless the codec
  // keeps no field for it; should either, the frame is still exact: each MCU is drawn with
  // everything the scene shows there.
  const McuLayout& layout = codec_.Layout();
  BitStore store;
  std::vector<McuCode> codes(static_cast<std::size_t>(layout.Count()));
  const auto render = [&](const GreyWindow& window) { RenderCardScene(scene_, window); };
  for (int i = 0; i < layout.Count(); ++i) {
    codes[static_cast<std::size_t>(i)] = DrawAndCodeMcu(layout, codec_.Tables(), i, render, store);
  }
  fileValid_ = false;
  std::vector<std::uint8_t>& file = stream.Storage();
  file.clear();
  writer_.Begin(file, codec_.Tables());
  for (const McuCode& code : codes) writer_.Add(code, store.Words());
  writer_.Finish();
}

}  // namespace zv
