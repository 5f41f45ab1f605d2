#include "testing/HttpHead.h"

#include <algorithm>
#include <cctype>

namespace zv::test {
namespace {

constexpr std::string_view kMultipartType = "multipart/x-mixed-replace";
constexpr std::string_view kBoundaryParameter = "boundary=";
constexpr std::size_t kMaxBoundaryChars = 70;
// Enough for any length a test meets, and far from what a 64-bit count overflows at.
constexpr std::size_t kMaxDecimalDigits = 18;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameFieldName(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string_view> HeadLines::Next() {
  const std::size_t end = rest_.find(kLineEnd);
  if (end == std::string_view::npos || end == 0) return std::nullopt;
  const std::string_view line = rest_.substr(0, end);
  rest_.remove_prefix(end + kLineEnd.size());
  return line;
}

std::optional<HeadField> SplitField(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return HeadField{line.substr(0, colon), Trimmed(line.substr(colon + 1))};
}

bool SameFieldName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<StatusLine> SplitStatusLine(std::string_view line) {
  constexpr std::size_t kCodeDigits = 3;
  if (!line.starts_with("HTTP/")) return std::nullopt;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  StatusLine status;
  status.version = line.substr(0, space);
  const std::string_view rest = line.substr(space + 1);
  if (rest.size() < kCodeDigits || !std::all_of(rest.begin(), rest.begin() + kCodeDigits, IsDigit))
    return std::nullopt;
  if (rest.size() > kCodeDigits && rest[kCodeDigits] != ' ') return std::nullopt;
  for (const char digit : rest.substr(0, kCodeDigits))
    status.status = status.status * 10 + digit - '0';
  status.reason = rest.size() > kCodeDigits ? rest.substr(kCodeDigits + 1) : std::string_view();
  return status;
}

std::optional<std::string_view> ResponseField(std::string_view head, std::string_view name) {
  HeadLines lines(head);
  if (!lines.Next()) return std::nullopt;  // the status line is not a field
  while (const auto line = lines.Next()) {
    const std::optional<HeadField> field = SplitField(*line);
    if (field && SameFieldName(field->name, name)) return field->value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> DecimalValue(std::string_view text) {
  if (text.empty() || text.size() > kMaxDecimalDigits ||
      !std::all_of(text.begin(), text.end(), IsDigit)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

std::optional<std::string_view> MultipartBoundary(std::string_view contentType) {
  if (!StartsWithIgnoringCase(contentType, kMultipartType)) return std::nullopt;
  std::string_view rest = contentType.substr(kMultipartType.size());
  for (;;) {
    const std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    rest = Trimmed(rest.substr(semicolon + 1));
    if (!StartsWithIgnoringCase(rest, kBoundaryParameter)) continue;
    rest.remove_prefix(kBoundaryParameter.size());
    std::string_view boundary;
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      boundary = rest.substr(1, close - 1);
    } else {
      boundary = Trimmed(rest.substr(0, rest.find(';')));
    }
    if (boundary.empty() || boundary.size() > kMaxBoundaryChars) return std::nullopt;
    return boundary;
  }
}

}  // namespace zv::test
