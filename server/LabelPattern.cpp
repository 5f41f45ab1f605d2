#include "server/LabelPattern.h"

#include <cstdio>

namespace zv {

std::optional<std::string> LabelPatternProblem(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto byte = static_cast<unsigned char>(pattern[i]);
    if (byte < 0x20 || byte > 0x7e) {
      char shown[8];
      std::snprintf(shown, sizeof shown, "\\x%02x", byte);
      return std::string("byte ") + shown + " at offset " + std::to_string(i) +
             " cannot be drawn: use printable ASCII characters";
    }
    if (byte != '%') continue;
    if (i + 1 == pattern.size()) return std::string("'%' at the end: use %n, %p or %%");
    const char next = pattern[i + 1];
    if (next != 'n' && next != 'p' && next != '%') {
      return std::string("'%") + next + "' is not one of %n (camera number), %p (port), %%";
    }
    ++i;
  }
  return std::nullopt;
}

std::string ExpandLabel(std::string_view pattern, int number, std::uint16_t port) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'n':
        text += std::to_string(number);
        break;
      case 'p':
        text += std::to_string(port);
        break;
      default:
        text += pattern[i];
        break;
    }
  }
  return text;
}

}  // namespace zv
