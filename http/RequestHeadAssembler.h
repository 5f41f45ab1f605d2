// The request head taken in as its bytes arrive, within the size limit; no socket, no time.
#pragma once

#include <cstddef>
#include <string_view>

#include "http/HttpRequestParser.h"

namespace zv {

// What the bytes of a request head received so far amount to.
enum class HeadAssembly { Incomplete, Complete, Malformed, TooLarge };

// The request head taken in as its bytes arrive, in pieces of any size, with no more than
// kRequestHeadLimitBytes in all. Knows nothing of sockets or time, so that any split of any
// bytes can be tried on it.
class RequestHeadAssembler {
 public:
  // How many more bytes the head may take. A receive asks for no more than this, so that a
  // head that does not end within the limit is known as soon as the limit is reached.
  [[nodiscard]] std::size_t Room() const;

  // Takes the next bytes received. Only the first Room() of them count: a receive that asked
  // for no more would have left the rest unread. Once the result is not Incomplete, further
  // bytes change nothing.
  HeadAssembly Feed(std::string_view bytes);

  [[nodiscard]] HeadAssembly State() const { return state_; }
  // The head, once State() is Complete.
  [[nodiscard]] const RequestHead& Head() const { return parser_.Head(); }

 private:
  HttpRequestParser parser_;
  std::size_t total_ = 0;
  HeadAssembly state_ = HeadAssembly::Incomplete;
};

}  // namespace zv
