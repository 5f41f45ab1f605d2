/*
 * Splits one log line, either key=value text or a flat JSON object, into a map of unescaped
 * strings. One cursor, `at`, is passed by reference through the helpers, which leave it just past
 * the value they read, so the caller can test the separator next. A malformed value, a wrong
 * separator or a repeated key discards the whole line. Values lose their quotes, so a bare null
 * and a quoted "null" come out alike.
 */
#include "tests/system/observe/LogLineFields.h"

#include <cstdint>

namespace zv::test {
namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Three bytes are enough, because four hex digits reach no further than 0xffff. For example, 0xe9
// takes the two-byte branch and becomes 0xc3 0xa9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Reads a quoted value at `at` (on its opening quote); moves `at` past the closing quote.
std::optional<std::string> Quoted(std::string_view line, std::size_t& at, LogFormat format) {
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string value;
  for (++at; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      return value;
    }
    // Control characters must come escaped. The cast keeps UTF-8 bytes from 0x80 up, negative
    // where char is signed, from being taken for them.
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++at >= line.size()) return std::nullopt;
    const char e = line[at];
    if (e == '"' || e == '\\') {
      value += e;
    } else if (format == LogFormat::Text && e == 'x' && at + 2 < line.size() &&
               Hex(line[at + 1]) >= 0 && Hex(line[at + 2]) >= 0) {
      // For example, \x1b gives 1 * 16 + 11 = 27. The cursor then rests on the last digit, and the
      // loop's own step moves past it.
      value += static_cast<char>(Hex(line[at + 1]) * 16 + Hex(line[at + 2]));
      at += 2;
    } else if (format == LogFormat::Json && e == 'u' && at + 4 < line.size()) {
      std::uint32_t code = 0;
      for (int i = 1; i <= 4; ++i) {
        const int digit = Hex(line[at + i]);
        if (digit < 0) return std::nullopt;
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      AppendUtf8(value, code);
      at += 4;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// A bare value: a number, a word, or JSON's null.
std::string Bare(std::string_view line, std::size_t& at, std::string_view ends) {
  const std::size_t end = line.find_first_of(ends, at);
  // With no separator left, `end` is npos and substr cuts the oversized count to the rest of the
  // line.
  const std::string value(line.substr(at, end - at));
  at = end == std::string_view::npos ? line.size() : end;
  return value;
}

}  // namespace

std::optional<std::map<std::string, std::string>> LogLineFields(std::string_view line,
                                                                LogFormat format) {
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  if (format == LogFormat::Json) {
    if (line.size() < 2 || line.front() != '{' || line.back() != '}') return std::nullopt;
    // Without the closing brace, the last value simply runs to the end of the line. "{}" skips the
    // loop and gives an empty map.
    line = line.substr(0, line.size() - 1);
    at = 1;
    while (at < line.size()) {
      const std::optional<std::string> key = Quoted(line, at, format);
      if (!key || at >= line.size() || line[at] != ':') return std::nullopt;
      ++at;
      const bool quoted = at < line.size() && line[at] == '"';
      std::optional<std::string> value = quoted ? Quoted(line, at, format) : Bare(line, at, ",");
      // An empty bare value is refused here, while the text format below accepts `key=` as an
      // empty string. emplace reports false for a key already present.
      if (!value || (!quoted && value->empty()) || !fields.emplace(*key, *value).second) {
        return std::nullopt;
      }
      // The test also steps over the comma, leaving `at` on the next key.
      if (at < line.size() && line[at++] != ',') return std::nullopt;
    }
    return fields;
  }
  while (at < line.size()) {
    const std::size_t equals = line.find('=', at);
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string key(line.substr(at, equals - at));
    at = equals + 1;
    std::optional<std::string> value =
        at < line.size() && line[at] == '"' ? Quoted(line, at, format) : Bare(line, at, " ");
    if (!value || key.empty() || !fields.emplace(key, *value).second) return std::nullopt;
    if (at < line.size() && line[at++] != ' ') return std::nullopt;
  }
  return fields;
}

}  // namespace zv::test
