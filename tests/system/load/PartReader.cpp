#include "tests/system/load/PartReader.h"

#include <sys/socket.h>

#include <cerrno>

namespace zv::test {

bool PartReader::ReadHead(std::string& head) {
  return ReadItem([&](std::string_view bytes) { return ParseHead(bytes, head); });
}

bool PartReader::ReadPart(StreamPart& part) {
  return ReadItem([&](std::string_view bytes) { return ParsePart(bytes, part); });
}

template <class Parse>
bool PartReader::ReadItem(Parse&& parse) {
  for (;;) {
    const Parsed parsed = parse(std::string_view(buffer_).substr(begin_));
    if (parsed.state == ParseState::Complete) {
      begin_ += parsed.length;
      return true;
    }
    if (parsed.state == ParseState::Malformed || !Fill()) return false;
  }
}

bool PartReader::Fill() {
  // What has been read goes before more comes in, so the buffer never holds more than the
  // item being read and one receive.
  buffer_.erase(0, begin_);
  begin_ = 0;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

}  // namespace zv::test
