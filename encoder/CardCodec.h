// Everything the card's encoder shares between the connections of one format (size and
// quality) and label field (whether the frames carry a camera's label): the card's geometry,
// libjpeg's tables and header, which part of the card decides each MCU, the background's codes,
// the disc's recent positions and the texts' recent MCUs. Made once per format, on first use, and
// never destroyed: stream workers run detached and may still code a frame while the process ends.
#pragma once

#include <cstddef>

#include "encoder/BackgroundMcus.h"
#include "encoder/DiscCodes.h"
#include "encoder/FrameFormat.h"
#include "encoder/JpegTables.h"
#include "encoder/LabelField.h"
#include "encoder/McuLayout.h"
#include "encoder/TextMcuCache.h"
#include "testcard/CardGeometry.h"

namespace zv {

class CardCodec {
 public:
  // The codec of `format`, whose size FrameSizeAllowed accepts and whose quality lies in
  // kJpegQualityMin to kJpegQualityMax, with a field for a label if `label` reserves one (every
  // label of the format shares it). Throws Exception if it does not, or if libjpeg or the font
  // fails; a later call tries again.
  static const CardCodec& For(const FrameFormat& format, LabelField label = LabelField::None);
  // The 640 x 400, quality 90 card's.
  static const CardCodec& Default() { return For(FrameFormat{}); }

  CardCodec(const CardCodec&) = delete;
  CardCodec& operator=(const CardCodec&) = delete;

  [[nodiscard]] const FrameFormat& Format() const { return format_; }
  [[nodiscard]] LabelField Label() const { return label_; }
  [[nodiscard]] const CardGeometry& Geometry() const { return geometry_; }
  [[nodiscard]] const JpegTables& Tables() const { return tables_; }
  [[nodiscard]] const McuLayout& Layout() const { return layout_; }
  [[nodiscard]] const BackgroundMcus& Background() const { return background_; }
  [[nodiscard]] DiscCodes& Discs() const { return discs_; }
  [[nodiscard]] TextMcuCache& TextMcus() const { return textMcus_; }

  // The memory shared by the format's connections now: the background's codes, the disc's
  // positions and the texts' MCUs kept.
  [[nodiscard]] std::size_t SharedBytes() const;

 private:
  CardCodec(const FrameFormat& format, LabelField label);

  FrameFormat format_;
  LabelField label_;
  const CardGeometry& geometry_;
  JpegTables tables_;
  McuLayout layout_;
  BackgroundMcus background_;
  mutable DiscCodes discs_;
  mutable TextMcuCache textMcus_;
};

}  // namespace zv
