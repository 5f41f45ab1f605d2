/*
 * Builds reference JPEGs by drawing the entire card and compressing it anew for each frame, and
 * checks CardEncoder's output against them byte for byte. Both sides get the same tick, frame
 * number and rate, and the check stops at the first difference.
 */
#include "tests/support/ReferenceJpeg.h"

#include <limits>

#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "encoder/LabelField.h"
#include "testcard/DrawTestCard.h"
#include "tests/support/SameFile.h"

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

::testing::AssertionResult EveryFrameMatchesTheReference(const FrameFormat& format,
                                                         std::string_view label, int frames,
                                                         const std::vector<std::int32_t>& rates) {
  constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
  ReferenceJpeg reference(format, label);
  for (const std::uint32_t stepMs : {3U, 40U, 999983U}) {
    // One encoder serves all frames of a step, so whatever it keeps from one frame to the next is
    // tested too.
    CardEncoder card(CardCodec::For(format, LabelFieldFor(label)), label);
    TMemoryStream stream;
    for (int i = 0; i < frames; ++i) {
      // Starts 37 ms before the 32-bit clock wraps: with a step of 40, frame 1 has tick 2.
      const std::uint32_t tick = 4294967295U - 37 + stepMs * static_cast<std::uint32_t>(i);
      // Added as unsigned because signed overflow is undefined: frame 2 has 2147483647 and frame 3
      // has -2147483648.
      const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(kMaxInt - 2) +
                                                    static_cast<std::uint32_t>(i));
      // `rates` must not be empty, or the remainder divides by zero.
      const std::int32_t rate = rates[static_cast<std::size_t>(i) % rates.size()];
      card.Draw(tick, number, rate);
      card.Code();
      card.Save(stream);
      const ::testing::AssertionResult same =
          SameFile(stream.Bytes(), reference.Encode(tick, number, rate));
      if (!same) {
        return ::testing::AssertionFailure()
               << same.message() << "; step " << stepMs << " ms, frame " << i << " (tick " << tick
               << ", number " << number << ", rate " << rate << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace zv::test
