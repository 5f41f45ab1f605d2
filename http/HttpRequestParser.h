// Reads an HTTP/1.x request head with Debian's http-parser, fed in pieces as they arrive. Only
// the head is parsed: the parser stops at the empty line that ends it, and whatever follows (a
// body, a pipelined request) is left alone.
#pragma once

#include <http_parser.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

struct HeaderField {
  std::string name;
  std::string value;
};

struct RequestHead {
  // As the client spelled it; the parser accepts only the methods it knows, in capitals.
  std::string method;
  // The request target as sent, and its path: the target without query and fragment, and
  // without scheme and host when the target is an absolute URL.
  std::string target;
  std::string path;
  unsigned versionMajor = 0;
  unsigned versionMinor = 0;
  std::vector<HeaderField> fields;

  // The value of the first field of that name, compared without regard to case; nothing when
  // there is none.
  [[nodiscard]] const std::string* Field(std::string_view name) const;
};

enum class HeadState { Incomplete, Complete, Malformed };

class HttpRequestParser {
 public:
  HttpRequestParser();
  // The parser keeps a pointer to this object while it runs, so the object stays in place.
  HttpRequestParser(const HttpRequestParser&) = delete;
  HttpRequestParser& operator=(const HttpRequestParser&) = delete;

  // Parses the next bytes of the request. Once the head is complete or malformed, further
  // bytes change nothing.
  HeadState Feed(std::string_view bytes);

  [[nodiscard]] HeadState State() const { return state_; }
  // The head, once State() is Complete.
  [[nodiscard]] const RequestHead& Head() const { return head_; }
  // The parser's name for what was wrong, once State() is Malformed (e.g. "HPE_INVALID_METHOD").
  [[nodiscard]] std::string_view Problem() const { return problem_; }

 private:
  static int OnUrl(http_parser* parser, const char* at, std::size_t length);
  static int OnHeaderField(http_parser* parser, const char* at, std::size_t length);
  static int OnHeaderValue(http_parser* parser, const char* at, std::size_t length);
  static int OnHeadersComplete(http_parser* parser);
  void Complete();
  // Whether this piece of the head holds a NUL; if so, the head is malformed.
  bool RefusesNul(const char* at, std::size_t length);

  http_parser parser_{};
  RequestHead head_;
  HeadState state_ = HeadState::Incomplete;
  std::string_view problem_;
  // Whether the last piece seen was a field's value, so that the next name starts a new field.
  bool inValue_ = false;
};

}  // namespace zv
