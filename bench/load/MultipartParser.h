// The load client's reader of a motion-JPEG stream: the tests' stream reader
// (testing/StreamReader.h), which keeps no more than one head, so a client costs little memory,
// and passes over bodies without looking at their bytes; with the client's own checks on top:
// the program's part heads line by line, and whether each body starts and ends as a JPEG does.
// Of a body it looks at the first and last two bytes only and, when asked, keeps a copy of the
// whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bench/load/LoadOptions.h"
#include "testing/StreamReader.h"

namespace zv::load {

// Why a stream could not be followed any further, and its text.
using test::ErrorText;
using test::StreamError;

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

  [[nodiscard]] StreamError Error() const {
    return error_ != StreamError::None ? error_ : reader_.Error();
  }
  [[nodiscard]] PartVerdict LastVerdict() const { return lastVerdict_; }
  [[nodiscard]] std::int64_t PartsSeen() const { return reader_.PartsEnded(); }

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
  // The client's own rules on a part head the reader has accepted; false, with the error set,
  // when one is broken.
  bool CheckPartHead();
  void StartBody();
  void TakeBodyBytes(std::span<const std::uint8_t> bytes);
  void EndBody();

  Framing framing_;
  test::StreamReader reader_;
  // A rule of the client's own that a part broke.
  StreamError error_ = StreamError::None;
  std::size_t bodyOffset_ = 0;
  std::array<std::uint8_t, 2> bodyStart_{};
  std::array<std::uint8_t, 2> bodyEnd_{};
  PartVerdict lastVerdict_ = PartVerdict::Good;
  BodyCapture capture_ = BodyCapture::Off;
  BodyCapture capturingThisPart_ = BodyCapture::Off;
  std::vector<std::uint8_t> captured_;
};

}  // namespace zv::load
