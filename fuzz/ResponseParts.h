// A response the server would send, taken apart the way a strict client reads it, for the fuzz
// checks: status line, header fields, the empty line, then any body. The head is found and split
// by the tests' own reader (testing/StreamReader.h, testing/HttpHead.h); the rules on what each
// piece may hold are added here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct ResponseField {
  std::string_view name;
  // Without the blanks around it.
  std::string_view value;
};

struct ResponseParts {
  // Empty when the response is a well-formed HTTP/1.1 head: "HTTP/1.1 NNN Reason" and each
  // field on its own line, every line ending in CR LF with no other CR or LF in it, names of
  // token characters, values of visible characters, spaces and tabs, and an empty line at the
  // end; and, when there is a Content-Length, a body of that length after it. Otherwise what
  // is wrong.
  std::string problem;
  int status = 0;
  std::vector<ResponseField> fields;
  std::string_view body;

  // The value of the first field of that name, compared without regard to case; nothing when
  // there is none.
  [[nodiscard]] const std::string_view* Field(std::string_view name) const;
};

// `response` is the head and whatever body was sent with it; a head sent alone (a stream's or
// a snapshot's, whose body goes out later) is checked with `BodyFollows::Later`.
enum class BodyFollows { WithHead, Later };
ResponseParts ReadResponse(std::string_view response, BodyFollows bodyFollows);

}  // namespace zv
