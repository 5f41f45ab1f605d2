// The pieces of an HTTP head as the tests, the load client and the fuzz checks take them apart:
// its lines, a field's name and value, a status line, a decimal length and the boundary of a
// multipart Content-Type. Each piece only splits; what a reader accepts is its own to say, so
// that a lenient reader and a strict checker see the same pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zv::test {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The lines of a head, each without its CR LF, up to the empty line that ends it (or up to the
// end of the text, if the empty line has been cut off). A last line without CR LF is not a line.
class HeadLines {
 public:
  explicit HeadLines(std::string_view head) : rest_(head) {}

  // The next line; nothing at the empty line or when no whole line is left.
  std::optional<std::string_view> Next();
  // What is left after the lines taken so far.
  [[nodiscard]] std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

struct HeadField {
  std::string_view name;
  // Without the spaces and tabs around it.
  std::string_view value;
};

// "Name: value", split at the first colon; nothing for a line without one.
std::optional<HeadField> SplitField(std::string_view line);

// Whether two field names are the same, compared without regard to case.
bool SameFieldName(std::string_view a, std::string_view b);

struct StatusLine {
  std::string_view version;  // "HTTP/1.1"
  int status = 0;
  std::string_view reason;  // everything after the code and its space
};

// "HTTP/x.y NNN reason": nothing unless the line starts with "HTTP/", a version, a space and
// three digits followed by a space or the end of the line.
std::optional<StatusLine> SplitStatusLine(std::string_view line);

// The value of the first field named `name` of a response head (the lines after the status
// line); nothing if it has none.
std::optional<std::string_view> ResponseField(std::string_view head, std::string_view name);

// Decimal digits alone, at most 18 of them; nothing for anything else.
std::optional<std::uint64_t> DecimalValue(std::string_view text);

// The boundary a multipart/x-mixed-replace Content-Type names, quoted or not; nothing for
// another type, or a boundary that is empty or longer than the 70 characters it may have.
std::optional<std::string_view> MultipartBoundary(std::string_view contentType);

}  // namespace zv::test
