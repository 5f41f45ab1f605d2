// The bytes of the stream, apart from any socket: the response head, sent once, and the head
// of each JPEG part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zv {

// What goes in front of a part's boundary line: nothing before the first part, CR LF before
// every later one, where it ends the previous part's body.
enum class PartPrefix { None, CrLf };

std::string_view ResponseHead();

// The part head for a JPEG of `jpegLength` bytes, up to and including the empty line after
// which the JPEG bytes follow.
std::string PartHead(PartPrefix prefix, std::size_t jpegLength);

}  // namespace zv
