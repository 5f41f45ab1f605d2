/*
 * Turns arbitrary bytes into one quoted value. The text form decides byte by byte, while the JSON
 * form walks the input by UTF-8 sequences and moves on by at least one byte each time, so it ends
 * on any input. Cutting a client's text is a separate step to be done before quoting, so that the
 * limit counts raw bytes and no escape is split.
 */
#include "observe/LogEscape.h"

#include <cstdint>
#include <cstdio>

#include "core/Constants.h"

namespace zv {
namespace {

void AppendHex(std::string& out, const char* format, unsigned value) {
  // The longest escape made here is a backslash, u and four digits: 6 characters and the
  // terminator.
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// The length of the valid UTF-8 sequence at the start of `bytes`, and its code point; 0 when
// the bytes there are not one (a stray continuation byte, an overlong form, a surrogate, a
// value beyond U+10FFFF, a sequence cut short).
std::size_t Utf8Sequence(std::string_view bytes, std::uint32_t& codePoint) {
  // Reads the first byte unchecked, so `bytes` must not be empty; JsonString's loop condition sees
  // to that.
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // 0xc0 and 0xc1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    least = 0x80;
    codePoint = lead & 0x1fU;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    least = 0x800;
    codePoint = lead & 0x0fU;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    least = 0x10000;
    codePoint = lead & 0x07U;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xc0U) != 0x80) return 0;
    // Each continuation byte adds six bits: for c3 a9 the lead leaves 3, and 3 << 6 | 0x29 is
    // 0xe9.
    codePoint = (codePoint << 6) | (next & 0x3fU);
  }
  // The lead byte alone does not settle these: e0 80 80 decodes to 0, below 0x800, and f4 90 80 80
  // to 0x110000.
  if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string TextValue(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      AppendHex(out, "\\x%02x", byte);
    }
  }
  return out + "\"";
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = Utf8Sequence(bytes, codePoint);
    if (length == 0) {
      out += "\\ufffd";
      // Only one byte is dropped, so what follows a broken sequence is still read: c3 41 gives one
      // replacement and then A.
      bytes.remove_prefix(1);
      continue;
    }
    if (codePoint == '"' || codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f)) {
      AppendHex(out, "\\u%04x", codePoint);
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out + "\"";
}

// The cut may fall inside a UTF-8 sequence; JsonString then replaces each leftover byte.
std::string_view ClientText(std::string_view bytes) { return bytes.substr(0, kLogFieldLimitBytes); }

}  // namespace zv
