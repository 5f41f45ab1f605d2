#include "fuzz/ResponseParts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>

#include "testing/HttpHead.h"
#include "testing/StreamReader.h"

namespace zv {
namespace {

constexpr std::string_view kVersion = "HTTP/1.1 ";

bool IsTokenChar(char c) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || kSymbols.find(c) != kSymbols.npos;
}

// Visible ASCII, space and tab; no control character, so no CR or LF.
bool IsValueChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == ' ' || c == '\t' || (byte > ' ' && byte < 0x7f);
}

std::string StatusLineProblem(std::string_view line, int& status) {
  if (!line.starts_with(kVersion)) return "the status line does not start with HTTP/1.1";
  const std::optional<test::StatusLine> split = test::SplitStatusLine(line);
  if (!split || split->reason.empty()) return "the status line has no three-digit code and reason";
  status = split->status;
  if (!std::all_of(split->reason.begin(), split->reason.end(), IsValueChar)) {
    return "the reason phrase has a control character";
  }
  return {};
}

std::string FieldProblem(std::string_view line, ResponseField& field) {
  const std::optional<test::HeadField> split = test::SplitField(line);
  if (!split) return "a field line has no colon";
  field = {split->name, split->value};
  if (field.name.empty() || !std::all_of(field.name.begin(), field.name.end(), IsTokenChar)) {
    return "a field name is empty or not a token";
  }
  // The blanks the value was trimmed of are allowed anyway.
  if (!std::all_of(field.value.begin(), field.value.end(), IsValueChar)) {
    return "the value of " + std::string(field.name) + " has a control character";
  }
  return {};
}

std::string BodyProblem(const ResponseParts& parts, BodyFollows bodyFollows) {
  const std::string_view* length = parts.Field("Content-Length");
  if (length == nullptr) {
    if (!parts.body.empty()) return "a body without Content-Length";
    return {};
  }
  const std::optional<std::uint64_t> declared = test::DecimalValue(*length);
  if (!declared) return "Content-Length is not a number";
  if (bodyFollows == BodyFollows::WithHead && *declared != parts.body.size()) {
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
    if (test::SameFieldName(field.name, name)) return &field.value;
  }
  return nullptr;
}

ResponseParts ReadResponse(std::string_view response, BodyFollows bodyFollows) {
  ResponseParts parts;
  // The head as a client of the stream finds it; whether it starts a stream does not matter
  // here, so the reader's verdict on that is not asked.
  test::StreamReader reader(test::StreamStart::Response);
  const test::StreamReader::Step step = reader.Feed(response);
  if (step.event != test::StreamReader::Event::ResponseHead) {
    parts.problem = reader.Error() == test::StreamError::HeadTooLong
                        ? "the head is longer than a client reads"
                        : "the head does not end with an empty line";
    return parts;
  }
  test::HeadLines lines(response.substr(0, step.consumed));
  for (bool statusLine = true; parts.problem.empty(); statusLine = false) {
    const std::optional<std::string_view> line = lines.Next();
    if (!line) {
      // An empty first line is a status line without the version.
      if (statusLine) parts.problem = StatusLineProblem("", parts.status);
      break;
    }
    if (line->find_first_of(test::kLineEnd) != line->npos) {
      parts.problem = "a bare CR or LF inside a head line";
    } else if (statusLine) {
      parts.problem = StatusLineProblem(*line, parts.status);
    } else {
      parts.problem = FieldProblem(*line, parts.fields.emplace_back());
    }
  }
  if (!parts.problem.empty()) return parts;
  parts.body = response.substr(step.consumed);
  parts.problem = BodyProblem(parts, bodyFollows);
  return parts;
}

}  // namespace zv
