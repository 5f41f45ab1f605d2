// Reads the stream out of bytes received so far, for clients that gather them their own way:
// without blocking, for tests that serve many clients from one thread, or into a buffer that
// keeps only what has not been read yet, for clients that read for a long time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/Loopback.h"

namespace zv::test {

enum class ParseState { Incomplete, Complete, Malformed };

struct Parsed {
  ParseState state = ParseState::Incomplete;
  std::size_t length = 0;  // The bytes the item took, once complete.
};

// The response head at the start of `bytes`, up to and including its empty line. Malformed:
// longer than any head of this stream.
Parsed ParseHead(std::string_view bytes, std::string& head);

// The part at the start of `bytes`: its head, from any CR LF before the boundary up to and
// including the empty line, and its Content-Length bytes. Malformed: a head without a
// Content-Length, or longer than any part head of this stream.
Parsed ParsePart(std::string_view bytes, StreamPart& part);

}  // namespace zv::test
