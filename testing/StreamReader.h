// The one reader of the server's stream for everything that checks it from outside: the
// tests, the load client and the fuzz checks. A stream is a response head (unless the sender
// starts with bare parts), then parts: CR LF in front of every part but the first, a boundary
// line, head lines, the empty line, and Content-Length bytes of JPEG. Bytes may arrive split
// anywhere.
//
// StreamReader holds no more than one head and passes over the bodies without keeping them,
// so that a load client of hundreds of connections stays light; StreamItems, on top of it,
// keeps each item whole for a test that looks at every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::test {

// How the bytes start.
enum class StreamStart {
  // With the HTTP response head, whose Content-Type names the boundary.
  Response,
  // With a part: as GStreamer's multipartmux sends them, or a stream whose head has been read
  // some other way. The boundary is whatever the first part's first line says, and that part
  // may have CR LF in front of it.
  Parts,
};

// Why a stream could not be followed any further.
enum class StreamError {
  None,
  BadResponseHead,   // not a 200 response with a multipart/x-mixed-replace boundary
  HeadTooLong,       // no empty line within the bytes a head may take
  MissingPrefix,     // a part after the first does not start with CR LF
  BadBoundaryLine,   // the first line is not "--" and the boundary
  BadPartHead,       // a head line is not a field, or Content-Length is missing
  BadContentLength,  // not a decimal number of bytes a JPEG file can have
};

std::string_view ErrorText(StreamError error);

class StreamReader {
 public:
  // No head of the program's comes near this.
  static constexpr std::size_t kDefaultMaxHeadBytes = 4096;

  explicit StreamReader(StreamStart start, std::size_t maxHeadBytes = kDefaultMaxHeadBytes);

  // What the bytes a Feed took completed.
  enum class Event {
    None,          // nothing yet: every byte given was taken
    ResponseHead,  // the response head, which Head() holds; Error() says if no parts follow
    PartHead,      // a part's head, which Head() holds; its body comes next
    PartEnd,       // the last byte of a part's body
  };

  struct Step {
    std::size_t consumed = 0;
    Event event = Event::None;
    // The bytes of a part's body among those consumed: all of them, or none.
    std::span<const std::uint8_t> body;
  };

  // Takes bytes from the front of `bytes` up to the next event, if one comes within them. A
  // call takes either head bytes or body bytes, never both. After an error it takes nothing.
  Step Feed(std::span<const std::uint8_t> bytes);
  Step Feed(std::string_view bytes);

  [[nodiscard]] StreamError Error() const { return error_; }
  // The head completed last, up to and including its empty line; for a part, with the CR LF in
  // front of it. Valid until the next Feed.
  [[nodiscard]] std::string_view Head() const { return head_; }
  // Inside a part's body: its length and the bytes still to come.
  [[nodiscard]] bool InBody() const { return state_ == State::Body; }
  [[nodiscard]] std::size_t BodyLength() const { return bodyLength_; }
  [[nodiscard]] std::size_t BodyLeft() const { return bodyLeft_; }
  // Parts whose last byte has been read.
  [[nodiscard]] std::int64_t PartsEnded() const { return partsEnded_; }

 private:
  enum class State { ResponseHead, PartHead, Body, Failed };

  // Collects head bytes until the empty line; returns how many were taken.
  std::size_t TakeHeadBytes(std::span<const std::uint8_t> bytes, bool& complete);
  void FinishResponseHead();
  void FinishPartHead();
  void Fail(StreamError error);

  State state_;
  StreamError error_ = StreamError::None;
  std::size_t maxHeadBytes_;
  std::string head_;
  bool headComplete_ = false;
  std::string boundaryLine_;  // "--" and the boundary
  std::int64_t partsEnded_ = 0;
  std::size_t bodyLength_ = 0;
  std::size_t bodyLeft_ = 0;
};

// One part of the stream as it came off the wire.
struct StreamPart {
  std::string head;                // from the prefix up to and including the empty line
  std::vector<std::uint8_t> jpeg;  // Content-Length bytes
};

// The stream's items kept whole: the response head, then each part with its body.
class StreamItems {
 public:
  explicit StreamItems(StreamStart start) : reader_(start) {}

  enum class Item { None, ResponseHead, Part };

  struct Taken {
    std::size_t consumed = 0;
    Item item = Item::None;
  };

  // Takes bytes from the front of `bytes` up to the end of the next item, if it ends within
  // them. After an error it takes nothing.
  Taken Feed(std::string_view bytes);

  [[nodiscard]] StreamError Error() const { return reader_.Error(); }
  // The response head, once read.
  [[nodiscard]] const std::string& ResponseHead() const { return responseHead_; }
  // The part whose end Feed told last; the caller may take it away.
  [[nodiscard]] StreamPart& Part() { return part_; }

 private:
  StreamReader reader_;
  std::string responseHead_;
  StreamPart part_;
};

}  // namespace zv::test
