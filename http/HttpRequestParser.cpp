#include "http/HttpRequestParser.h"

#include <algorithm>
#include <cctype>

namespace zv {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

HttpRequestParser& Owner(http_parser* parser) {
  return *static_cast<HttpRequestParser*>(parser->data);
}

constexpr http_parser_settings MakeSettings(http_data_cb onUrl, http_data_cb onField,
                                            http_data_cb onValue, http_cb onHeadersComplete) {
  http_parser_settings settings{};
  settings.on_url = onUrl;
  settings.on_header_field = onField;
  settings.on_header_value = onValue;
  settings.on_headers_complete = onHeadersComplete;
  return settings;
}

}  // namespace

const std::string* RequestHead::Field(std::string_view name) const {
  for (const HeaderField& field : fields) {
    if (SameName(field.name, name)) return &field.value;
  }
  return nullptr;
}

HttpRequestParser::HttpRequestParser() {
  http_parser_init(&parser_, HTTP_REQUEST);
  parser_.data = this;
}

int HttpRequestParser::OnUrl(http_parser* parser, const char* at, std::size_t length) {
  HttpRequestParser& self = Owner(parser);
  if (self.RefusesNul(at, length)) return 1;
  self.head_.target.append(at, length);
  return 0;
}

int HttpRequestParser::OnHeaderField(http_parser* parser, const char* at, std::size_t length) {
  // The parser lets white space through before the colon, which HTTP/1.1 requires a server to
  // refuse: some programs would read such a field and others ignore it.
  if (std::string_view(at, length).find_first_of(" \t") != std::string_view::npos) return 1;
  HttpRequestParser& self = Owner(parser);
  if (self.inValue_ || self.head_.fields.empty()) self.head_.fields.emplace_back();
  self.inValue_ = false;
  self.head_.fields.back().name.append(at, length);
  return 0;
}

int HttpRequestParser::OnHeaderValue(http_parser* parser, const char* at, std::size_t length) {
  HttpRequestParser& self = Owner(parser);
  if (self.RefusesNul(at, length)) return 1;
  // A value always follows a name; the parser calls this with an empty piece for an empty one.
  if (self.head_.fields.empty()) self.head_.fields.emplace_back();
  self.inValue_ = true;
  self.head_.fields.back().value.append(at, length);
  return 0;
}

bool HttpRequestParser::RefusesNul(const char* at, std::size_t length) {
  // http-parser lets a NUL through at the start of a field's value. HTTP forbids it anywhere
  // in a field, and a value cut short at its NUL by some later reader could mean something
  // else than the whole, so the request is refused instead.
  if (std::string_view(at, length).find('\0') == std::string_view::npos) return false;
  problem_ = "NUL in the request head";
  return true;
}

int HttpRequestParser::OnHeadersComplete(http_parser* parser) {
  Owner(parser).Complete();
  // Stops the parser here: the body, if any, and what follows are not the head's business.
  http_parser_pause(parser, 1);
  return 0;
}

void HttpRequestParser::Complete() {
  head_.method = http_method_str(static_cast<http_method>(parser_.method));
  head_.versionMajor = parser_.http_major;
  head_.versionMinor = parser_.http_minor;
  http_parser_url url;
  http_parser_url_init(&url);
  const bool connect = parser_.method == HTTP_CONNECT;
  if (http_parser_parse_url(head_.target.data(), head_.target.size(), connect ? 1 : 0, &url) == 0 &&
      (url.field_set & (1U << UF_PATH)) != 0) {
    head_.path = head_.target.substr(url.field_data[UF_PATH].off, url.field_data[UF_PATH].len);
  }
  state_ = HeadState::Complete;
}

HeadState HttpRequestParser::Feed(std::string_view bytes) {
  static constexpr http_parser_settings kSettings =
      MakeSettings(&OnUrl, &OnHeaderField, &OnHeaderValue, &OnHeadersComplete);
  if (state_ != HeadState::Incomplete || bytes.empty()) return state_;
  http_parser_execute(&parser_, &kSettings, bytes.data(), bytes.size());
  const http_errno error = HTTP_PARSER_ERRNO(&parser_);
  if (state_ == HeadState::Complete) return state_;
  if (error != HPE_OK) {
    state_ = HeadState::Malformed;
    if (problem_.empty()) problem_ = http_errno_name(error);
  }
  return state_;
}

}  // namespace zv
