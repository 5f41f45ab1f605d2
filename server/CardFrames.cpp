#include "server/CardFrames.h"

#include <utility>

#include "encoder/LabelField.h"
#include "server/AverageRate.h"
#include "server/FrameBudget.h"

namespace zv {

CardFrames::CardFrames(const FrameFormat& format, std::string label, Clock::time_point start)
    : format_(format), label_(std::move(label)), start_(start) {
  // Room for a typical frame from the start, so that the buffer does not grow by doubling to
  // far more than a frame needs.
  jpeg_.Reserve(FrameBufferBytesFor(format_.size));
}

CardEncoder& CardFrames::Encoder() {
  if (!card_) card_.emplace(CardCodec::For(format_, LabelFieldFor(label_)), label_);
  return *card_;
}

void CardFrames::MakeFrame(CardFrames& frames, std::uint32_t tickMs, std::int32_t number,
                           std::int32_t rateBytesPerSec) {
  CardEncoder& card = frames.Encoder();
  card.Draw(tickMs, number, rateBytesPerSec);
  card.Code();
  card.Save(frames.Jpeg());
}

void CardFrames::Sent(std::size_t bytes) {
  ++number_;
  byteTotal_ += static_cast<std::int64_t>(bytes);
  rateBytesPerSec_ = AverageRate(byteTotal_, Clock::now() - start_);
}

}  // namespace zv
