#include "fuzz/ResponseParts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace zv {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kVersion = "HTTP/1.1 ";

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsTokenChar(char c) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || kSymbols.find(c) != kSymbols.npos;
}

// Visible ASCII, space and tab; no control character, so no CR or LF.
bool IsValueChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == ' ' || c == '\t' || (byte > ' ' && byte < 0x7f);
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string StatusLineProblem(std::string_view line, int& status) {
  if (!line.starts_with(kVersion)) return "the status line does not start with HTTP/1.1";
  const std::string_view rest = line.substr(kVersion.size());
  constexpr std::size_t kCodeDigits = 3;
  if (rest.size() < kCodeDigits + 2 || rest[kCodeDigits] != ' ') {
    return "the status line has no three-digit code and reason";
  }
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + kCodeDigits, status);
  if (error != std::errc() || end != rest.data() + kCodeDigits) {
    return "the status code is not three digits";
  }
  const std::string_view reason = rest.substr(kCodeDigits + 1);
  if (!std::all_of(reason.begin(), reason.end(), IsValueChar)) {
    return "the reason phrase has a control character";
  }
  return {};
}

std::string FieldProblem(std::string_view line, ResponseField& field) {
  const std::size_t colon = line.find(':');
  if (colon == line.npos) return "a field line has no colon";
  field.name = line.substr(0, colon);
  if (field.name.empty() || !std::all_of(field.name.begin(), field.name.end(), IsTokenChar)) {
    return "a field name is empty or not a token";
  }
  const std::string_view value = line.substr(colon + 1);
  if (!std::all_of(value.begin(), value.end(), IsValueChar)) {
    return "the value of " + std::string(field.name) + " has a control character";
  }
  field.value = Trimmed(value);
  return {};
}

std::string BodyProblem(const ResponseParts& parts, BodyFollows bodyFollows) {
  const std::string_view* length = parts.Field("Content-Length");
  if (length == nullptr) {
    if (!parts.body.empty()) return "a body without Content-Length";
    return {};
  }
  std::uint64_t declared = 0;
  const auto [end, error] =
      std::from_chars(length->data(), length->data() + length->size(), declared);
  if (length->empty() || error != std::errc() || end != length->data() + length->size()) {
    return "Content-Length is not a number";
  }
  if (bodyFollows == BodyFollows::WithHead && declared != parts.body.size()) {
    return "Content-Length " + std::string(*length) + " for a body of " +
           std::to_string(parts.body.size()) + " bytes";
  }
  if (bodyFollows == BodyFollows::Later && !parts.body.empty()) {
    return "bytes after a head sent alone";
  }
  return {};
}

}  // namespace

const std::string_view* ResponseParts::Field(std::string_view name) const {
  for (const ResponseField& field : fields) {
    if (SameName(field.name, name)) return &field.value;
  }
  return nullptr;
}

ResponseParts ReadResponse(std::string_view response, BodyFollows bodyFollows) {
  ResponseParts parts;
  std::string_view rest = response;
  bool statusLine = true;
  for (;;) {
    const std::size_t lineEnd = rest.find(kCrLf);
    if (lineEnd == rest.npos) {
      parts.problem = "the head does not end with an empty line";
      return parts;
    }
    const std::string_view line = rest.substr(0, lineEnd);
    rest.remove_prefix(lineEnd + kCrLf.size());
    if (line.find_first_of(kCrLf) != line.npos) {
      parts.problem = "a bare CR or LF inside a head line";
      return parts;
    }
    if (statusLine) {
      parts.problem = StatusLineProblem(line, parts.status);
      statusLine = false;
    } else if (line.empty()) {
      break;
    } else {
      parts.problem = FieldProblem(line, parts.fields.emplace_back());
    }
    if (!parts.problem.empty()) return parts;
  }
  parts.body = rest;
  parts.problem = BodyProblem(parts, bodyFollows);
  return parts;
}

}  // namespace zv
