#include "encoder/CardCodec.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/Error.h"

namespace zv {

CardCodec::CardCodec(const FrameFormat& format, LabelField label)
    : format_(format),
      label_(label),
      geometry_(CardGeometry::For(format.size)),
      tables_(JpegTables::Make(format)),
      layout_(geometry_, label),
      background_(layout_, tables_),
      discs_(layout_, tables_, kDiscCodesBudgetBytes),
      textMcus_(tables_, kTextMcuCacheBudgetBytes) {}

const CardCodec& CardCodec::For(const FrameFormat& format, LabelField label) {
  if (format.quality < kJpegQualityMin || format.quality > kJpegQualityMax) {
    throw Exception("no JPEG quality " + std::to_string(format.quality));
  }
  // A process uses one format, or a few in tests: a list searched under a lock is enough, and
  // each connection keeps the reference it gets. The codecs are never destroyed.
  static std::mutex lock;
  static auto* const made = new std::vector<const CardCodec*>;
  const std::lock_guard<std::mutex> guard(lock);
  for (const CardCodec* codec : *made) {
    if (codec->Format() == format && codec->Label() == label) return *codec;
  }
  made->push_back(new CardCodec(format, label));
  return *made->back();
}

std::size_t CardCodec::SharedBytes() const {
  return background_.Bytes() + discs_.Bytes() + textMcus_.Totals().bytes;
}

}  // namespace zv
