#include "tests/system/load/StreamBytes.h"

#include <charconv>

namespace zv::test {
namespace {

constexpr std::string_view kEmptyLine = "\r\n\r\n";
// No head of this stream comes near this; a longer one means the bytes are not the stream.
constexpr std::size_t kMaxHeadBytes = 4096;

// Where the head at the start of `bytes` ends, just after its empty line.
Parsed FindHeadEnd(std::string_view bytes) {
  const std::size_t end = bytes.find(kEmptyLine);
  if (end != std::string_view::npos) return {ParseState::Complete, end + kEmptyLine.size()};
  return {bytes.size() > kMaxHeadBytes ? ParseState::Malformed : ParseState::Incomplete, 0};
}

}  // namespace

Parsed ParseHead(std::string_view bytes, std::string& head) {
  const Parsed end = FindHeadEnd(bytes);
  if (end.state == ParseState::Complete) head.assign(bytes.substr(0, end.length));
  return end;
}

Parsed ParsePart(std::string_view bytes, StreamPart& part) {
  const Parsed headEnd = FindHeadEnd(bytes);
  if (headEnd.state != ParseState::Complete) return headEnd;
  const std::string_view head = bytes.substr(0, headEnd.length);

  constexpr std::string_view kLengthField = "\r\nContent-Length: ";
  const std::size_t field = head.find(kLengthField);
  if (field == std::string_view::npos) return {ParseState::Malformed, 0};
  const char* digits = head.data() + field + kLengthField.size();
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(digits, head.data() + head.size(), length);
  if (error != std::errc() || end == digits || *end != '\r') return {ParseState::Malformed, 0};

  if (bytes.size() - head.size() < length) return {ParseState::Incomplete, 0};
  part.head.assign(head);
  const auto body = bytes.begin() + static_cast<std::ptrdiff_t>(head.size());
  part.jpeg.assign(body, body + static_cast<std::ptrdiff_t>(length));
  return {ParseState::Complete, head.size() + length};
}

}  // namespace zv::test
