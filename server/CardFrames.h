// One stream's frames, as every kind of stream makes them: the card encoder, the JPEG buffer the
// frames are saved into, the number of the next frame (from 1) and the bytes made so far, from
// which the rate drawn on the card comes. The HTTP worker and each RTSP session own one, so that
// both number, count and draw their frames the same way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/TMemoryStream.h"
#include "encoder/CardEncoder.h"
#include "encoder/FrameFormat.h"

namespace zv {

class CardFrames {
 public:
  using Clock = std::chrono::steady_clock;

  // Frames of `format` showing `label` (empty: none); the rate counts from `start`.
  CardFrames(const FrameFormat& format, std::string label, Clock::time_point start);

  // The number the next frame is drawn with.
  [[nodiscard]] std::int32_t NextNumber() const { return static_cast<std::int32_t>(number_); }

  // The encoder, made on first use: the format's shared parts (the card's font above all) are
  // made then, so a caller that reports the drawing's failures calls this inside that step.
  CardEncoder& Encoder();

  // Makes the frame of the current number, drawn at `tickMs`, into the buffer and returns it.
  // `make(frames, tickMs, number, rate)` draws, codes and saves it (see MakeFrame); a caller
  // passes its own to report each step's failure under its name.
  template <class Step>
  const TMemoryStream& Make(std::uint32_t tickMs, Step&& make) {
    make(*this, tickMs, NextNumber(), static_cast<std::int32_t>(rateBytesPerSec_));
    return jpeg_;
  }
  const TMemoryStream& Make(std::uint32_t tickMs) { return Make(tickMs, MakeFrame); }

  // Counts the part that carried the current number, of which `bytes` were handed over (the
  // frame, or less of it, or the last frame again), moves on to the next number and works out
  // the rate that frame shows.
  void Sent(std::size_t bytes);

  // Make and Sent of the whole frame in one, for a stream that hands every frame over whole.
  const TMemoryStream& Next(std::uint32_t tickMs) {
    Make(tickMs);
    Sent(jpeg_.Size());
    return jpeg_;
  }
  template <class Step>
  const TMemoryStream& Next(std::uint32_t tickMs, Step&& make) {
    Make(tickMs, make);
    Sent(jpeg_.Size());
    return jpeg_;
  }

  // The buffer the frames are saved into. It is not emptied between frames: the next frame
  // replaces its bytes, and the encoder writes again only what changed in them.
  TMemoryStream& Jpeg() { return jpeg_; }

  // Draws, codes and saves a frame with the plain steps.
  static void MakeFrame(CardFrames& frames, std::uint32_t tickMs, std::int32_t number,
                        std::int32_t rateBytesPerSec);

 private:
  FrameFormat format_;
  std::string label_;
  std::optional<CardEncoder> card_;
  TMemoryStream jpeg_;
  // Unsigned so that it wraps after 2147483647 instead of overflowing; drawn as signed.
  std::uint32_t number_ = 1;
  std::int64_t byteTotal_ = 0;
  std::int64_t rateBytesPerSec_ = 0;
  // Monotonic, so that a change of the wall clock cannot distort the rate.
  Clock::time_point start_;
};

}  // namespace zv
