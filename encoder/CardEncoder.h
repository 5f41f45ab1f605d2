// Makes the JPEG files of one connection's frames. Each frame is the file libjpeg would make from
// the whole card drawn for that frame, byte for byte, but only what changed since the
// connection's previous frame is drawn and coded: the texts' MCUs are kept per connection, the
// background's and the disc's are shared by all connections. A camera's label is one more text,
// placed once, in the field its codec keeps for labels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/BitStore.h"
#include "encoder/CardCodec.h"
#include "encoder/DiscMcus.h"
#include "encoder/ScanWriter.h"
#include "encoder/TextField.h"
#include "testcard/CardScene.h"

namespace zv {

class CardEncoder {
 public:
  // Frames of `codec`'s format, which must outlive the encoder (CardCodec::For never destroys
  // one), showing `label` (CardLabel.h) unless it is empty. A label belongs in a codec that
  // keeps a field for it (CardCodec::For with LabelFieldFor(label)); in one without, its frames
  // are still exact, but each is drawn and coded whole.
  explicit CardEncoder(const CardCodec& codec, std::string_view label = {});
  // Frames of the 640 x 400 card at quality 90.
  CardEncoder();

  // Works out the frame for these inputs and redraws what of it changed. What the Draws since
  // the last Code changed adds up, so a frame drawn over one that was never coded is still whole.
  void Draw(std::uint32_t tickMs, std::int32_t frameNumber, std::int32_t rateBytesPerSec);

  // Codes what the Draws since the last Code changed, for the frame drawn last, and finds the
  // disc's codes. Before any Draw it does nothing.
  void Code();

  // Makes `stream` hold the frame's JPEG file and nothing else. If nothing has written to it
  // since this encoder saved its last frame there, only what changed is written again, so a
  // connection keeps its stream from frame to frame. A frame that was never drawn and coded is
  // the library's "empty image" error, as for an image that was given no pixels.
  void Save(TMemoryStream& stream);

 private:
  // Writes the stream's file again from the first row in which an MCU changed.
  void WriteFile(TMemoryStream& stream);
  // Draws and codes every MCU of the frame afresh, for a frame whose texts leave their fields.
  void SaveWhole(TMemoryStream& stream);

  enum class Stage { Empty, Drawn, Coded };

  const CardCodec& codec_;
  TextField frameNumber_;
  TextField clock_;
  TextField rate_;
  // The label, placed once, and its field if the codec keeps one.
  PlacedText label_;
  std::optional<TextField> labelField_;
  // Whether every MCU the label reaches is kept by a text field, which draws it there.
  bool labelInFields_ = true;
  CardScene scene_;
  DiscPoints drawnDisc_;
  bool everDrawn_ = false;
  bool textsInFields_ = true;
  Stage stage_ = Stage::Empty;
  // The disc's codes of the frame coded last, held so that they stay while this connection
  // uses them, whatever the shared table keeps.
  std::shared_ptr<const DiscMcus> disc_;
  ScanWriter writer_;

  // The file of the last frame saved, as the stream it went to held it (its stamp, storage and
  // size), with the writer's marks at the start of each row of MCUs: the next frame is written
  // again only from the first row in which an MCU changed.
  std::uint64_t fileStamp_ = 0;
  const std::uint8_t* fileData_ = nullptr;
  std::size_t fileSize_ = 0;
  std::vector<ScanWriter::Mark> rowMarks_;
  bool fileValid_ = false;
  std::shared_ptr<const DiscMcus> fileDisc_;
  // The first MCU changed since file_ was written, or the layout's Count().
  int firstChanged_ = 0;
};

}  // namespace zv
