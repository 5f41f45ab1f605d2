#include "tests/support/ReferenceJpeg.h"

#include "core/TMemoryStream.h"
#include "testcard/DrawTestCard.h"

namespace zv::test {

ReferenceJpeg::ReferenceJpeg(const FrameFormat& format, std::string_view label)
    : bitmap_(format.size.widthPx, format.size.heightPx), image_(format.quality), label_(label) {}

std::vector<std::uint8_t> ReferenceJpeg::Encode(std::uint32_t tickMs, std::int32_t frameNumber,
                                                std::int32_t rate) {
  DrawTestCard(bitmap_, tickMs, frameNumber, rate, label_);
  image_.Assign(bitmap_);
  TMemoryStream stream;
  image_.SaveToStream(stream);
  return stream.Bytes();
}

}  // namespace zv::test
