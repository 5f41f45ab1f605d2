// An incremental parser and checker of a motion-JPEG stream: the HTTP response head (unless the
// peer sends bare parts), then parts of a boundary line, head lines, Content-Length bytes of
// JPEG, and CR LF in front of every part but the first. Bytes may arrive split anywhere. It keeps
// no more than one part head, so a client costs little memory, and it skips over bodies without
// looking at their bytes, except the first and last two and, when asked, a copy of the whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/load/LoadOptions.h"

namespace zv::load {

// Why a stream could not be followed any further.
enum class StreamError {
  None,
  BadResponseHead,   // not "HTTP/1.1 200 OK" with a multipart/x-mixed-replace boundary
  HeadTooLong,       // no empty line within the bytes a head may take
  MissingPrefix,     // a part after the first does not start with CR LF
  BadBoundaryLine,   // the first line is not "--" and the boundary
  BadPartHead,       // a head line is missing, unexpected, or malformed
  BadContentLength,  // not a decimal number of bytes a JPEG file can have
};

std::string_view ErrorText(StreamError error);

// What a complete part held.
enum class PartVerdict {
  Good,
  BadJpeg,  // the body does not start with FF D8 or does not end with FF D9
};

enum class BodyCapture { Off, On };

class MultipartParser {
 public:
  explicit MultipartParser(Framing framing);

  struct FeedResult {
    std::size_t consumed = 0;
    bool partEnded = false;
  };

  // Takes bytes from the front of `bytes`, up to the end of the stream's next part: `consumed`
  // says how many, and `partEnded` whether they completed a part, whose verdict LastVerdict()
  // then gives. After a stream error it consumes nothing more; Error() says which.
  FeedResult Feed(std::span<const std::uint8_t> bytes);

  [[nodiscard]] StreamError Error() const { return error_; }
  [[nodiscard]] PartVerdict LastVerdict() const { return lastVerdict_; }
  [[nodiscard]] std::int64_t PartsSeen() const { return partsSeen_; }

  // Whether the parts that start from now on are copied whole; the copy of the last one ended
  // stays readable through CapturedBody() until the next call of Feed.
  void SetBodyCapture(BodyCapture capture) { capture_ = capture; }
  [[nodiscard]] std::span<const std::uint8_t> CapturedBody() const { return captured_; }

  // How many bytes a reader that must not run ahead of the stream should ask for next: the rest
  // of the body inside one, a short read inside a head. Never 0.
  [[nodiscard]] std::size_t BytesToReadNext() const;

  // The longest head, response or part, that is accepted.
  static constexpr std::size_t kMaxHeadBytes = 1024;

 private:
  enum class State { ResponseHead, PartHead, Body, Failed };

  // Collects head bytes until the empty line; returns how many were taken.
  std::size_t TakeHeadBytes(std::span<const std::uint8_t> bytes, bool& complete);
  void FinishResponseHead();
  void FinishPartHead();
  std::size_t TakeBodyBytes(std::span<const std::uint8_t> bytes, bool& ended);
  void Fail(StreamError error);

  Framing framing_;
  State state_;
  StreamError error_ = StreamError::None;
  std::array<char, kMaxHeadBytes> head_{};
  std::size_t headLength_ = 0;
  std::string boundaryLine_;  // "--" and the boundary
  std::int64_t partsSeen_ = 0;
  std::size_t bodyLength_ = 0;
  std::size_t bodyLeft_ = 0;
  std::array<std::uint8_t, 2> bodyStart_{};
  std::array<std::uint8_t, 2> bodyEnd_{};
  PartVerdict lastVerdict_ = PartVerdict::Good;
  BodyCapture capture_ = BodyCapture::Off;
  BodyCapture capturingThisPart_ = BodyCapture::Off;
  std::vector<std::uint8_t> captured_;
};

}  // namespace zv::load
