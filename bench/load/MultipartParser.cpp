#include "bench/load/MultipartParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace zv::load {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

// A part head is about 95 bytes: a reader that must not run ahead asks for a little more, and
// what it gets beyond the head belongs to the same part's body.
constexpr std::size_t kHeadReadBytes = 128;

// The longest boundary a multipart body may declare is 70 characters.
constexpr std::size_t kMaxBoundaryChars = 70;

// Far more than a 640 x 400 JPEG needs, and little enough that a wrong length fails fast.
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;
// SOI and EOI alone.
constexpr std::size_t kMinBodyBytes = 4;

constexpr std::uint8_t kMarkerByte = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Takes the next line, without its CR LF, off the front of `text`; nullopt if none is complete.
std::optional<std::string_view> TakeLine(std::string_view& text) {
  const std::size_t end = text.find(kLineEnd);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + kLineEnd.size());
  return line;
}

// A header line "Name: value": its value if the name is `name` (in any case), else nullopt.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || !EqualsIgnoringCase(line.substr(0, colon), name)) {
    return std::nullopt;
  }
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// A Content-Length value a JPEG file of the stream can have.
std::optional<std::size_t> ParseContentLength(std::string_view value) {
  if (value.empty() || value.size() > 9) return std::nullopt;
  std::size_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  if (length < kMinBodyBytes || length > kMaxBodyBytes) return std::nullopt;
  return length;
}

// The boundary parameter of a multipart/x-mixed-replace Content-Type, quoted or not.
std::optional<std::string_view> BoundaryOf(std::string_view contentType) {
  if (!StartsWithIgnoringCase(contentType, "multipart/x-mixed-replace")) return std::nullopt;
  std::string_view rest = contentType.substr(std::string_view("multipart/x-mixed-replace").size());
  for (;;) {
    const std::size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(semicolon + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!StartsWithIgnoringCase(rest, "boundary=")) continue;
    rest.remove_prefix(std::string_view("boundary=").size());
    std::string_view boundary;
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      boundary = rest.substr(1, close - 1);
    } else {
      boundary = rest.substr(0, rest.find(';'));
      while (!boundary.empty() && boundary.back() == ' ') boundary.remove_suffix(1);
    }
    if (boundary.empty() || boundary.size() > kMaxBoundaryChars) return std::nullopt;
    return boundary;
  }
}

}  // namespace

std::string_view ErrorText(StreamError error) {
  switch (error) {
    case StreamError::None:
      return "no error";
    case StreamError::BadResponseHead:
      return "the response head is not a 200 multipart/x-mixed-replace response with a boundary";
    case StreamError::HeadTooLong:
      return "a head has no empty line within 1024 bytes";
    case StreamError::MissingPrefix:
      return "a part after the first does not start with CR LF";
    case StreamError::BadBoundaryLine:
      return "a part does not start with the boundary line";
    case StreamError::BadPartHead:
      return "a part head line is missing, unexpected or malformed";
    case StreamError::BadContentLength:
      return "a Content-Length is not a usable number of bytes";
  }
  return "unknown error";
}

MultipartParser::MultipartParser(Framing framing)
    : framing_(framing),
      state_(framing == Framing::HttpResponse ? State::ResponseHead : State::PartHead) {}

MultipartParser::FeedResult MultipartParser::Feed(std::span<const std::uint8_t> bytes) {
  FeedResult result;
  while (result.consumed < bytes.size() && !result.partEnded && state_ != State::Failed) {
    const std::span<const std::uint8_t> rest = bytes.subspan(result.consumed);
    bool complete = false;
    switch (state_) {
      case State::ResponseHead:
        result.consumed += TakeHeadBytes(rest, complete);
        if (complete) FinishResponseHead();
        break;
      case State::PartHead:
        result.consumed += TakeHeadBytes(rest, complete);
        if (complete) FinishPartHead();
        break;
      case State::Body:
        result.consumed += TakeBodyBytes(rest, result.partEnded);
        break;
      case State::Failed:
        break;
    }
  }
  return result;
}

std::size_t MultipartParser::BytesToReadNext() const {
  return state_ == State::Body ? bodyLeft_ : kHeadReadBytes;
}

std::size_t MultipartParser::TakeHeadBytes(std::span<const std::uint8_t> bytes, bool& complete) {
  const std::size_t before = headLength_;
  const std::size_t take = std::min(bytes.size(), head_.size() - before);
  std::memcpy(head_.data() + before, bytes.data(), take);
  headLength_ += take;
  // The empty line may straddle the bytes held and the bytes just added.
  const std::string_view text(head_.data(), headLength_);
  const std::size_t end = text.find(kHeadEnd, before >= 3 ? before - 3 : 0);
  if (end == std::string_view::npos) {
    if (headLength_ == head_.size()) Fail(StreamError::HeadTooLong);
    return take;
  }
  headLength_ = end + kHeadEnd.size();
  complete = true;
  return headLength_ - before;
}

void MultipartParser::FinishResponseHead() {
  // The head without its empty line, so that every line in it ends with CR LF.
  std::string_view text(head_.data(), headLength_ - kLineEnd.size());
  headLength_ = 0;
  const auto statusLine = TakeLine(text);
  if (!statusLine ||
      !(statusLine->starts_with("HTTP/1.1 200") || statusLine->starts_with("HTTP/1.0 200"))) {
    Fail(StreamError::BadResponseHead);
    return;
  }
  while (const auto line = TakeLine(text)) {
    const auto contentType = HeaderValue(*line, "Content-Type");
    if (!contentType) continue;
    const auto boundary = BoundaryOf(*contentType);
    if (!boundary) break;
    boundaryLine_ = "--";
    boundaryLine_ += *boundary;
    state_ = State::PartHead;
    return;
  }
  Fail(StreamError::BadResponseHead);
}

void MultipartParser::FinishPartHead() {
  std::string_view text(head_.data(), headLength_ - kLineEnd.size());
  headLength_ = 0;
  if (partsSeen_ > 0) {
    if (!text.starts_with(kLineEnd)) {
      Fail(StreamError::MissingPrefix);
      return;
    }
    text.remove_prefix(kLineEnd.size());
  }

  const auto boundaryLine = TakeLine(text);
  if (!boundaryLine) {
    Fail(StreamError::BadBoundaryLine);
    return;
  }
  if (boundaryLine_.empty()) {
    // Bare parts name their boundary only in their first line.
    if (!boundaryLine->starts_with("--") || boundaryLine->size() <= 2 ||
        boundaryLine->size() > 2 + kMaxBoundaryChars) {
      Fail(StreamError::BadBoundaryLine);
      return;
    }
    boundaryLine_ = *boundaryLine;
  } else if (*boundaryLine != boundaryLine_) {
    Fail(StreamError::BadBoundaryLine);
    return;
  }

  std::optional<std::string_view> lengthValue;
  if (framing_ == Framing::HttpResponse) {
    // The program's parts carry exactly these lines, in this order.
    const auto motion = TakeLine(text);
    const auto type = TakeLine(text);
    const auto length = TakeLine(text);
    if (motion != "Motion-Event: 0" || type != "Content-Type: image/jpeg" || !length ||
        !length->starts_with("Content-Length: ") || !text.empty()) {
      Fail(StreamError::BadPartHead);
      return;
    }
    lengthValue = length->substr(std::string_view("Content-Length: ").size());
  } else {
    // Other senders choose their own lines: each must be a header, a Content-Type must name a
    // JPEG, and the length must be there.
    while (const auto line = TakeLine(text)) {
      if (line->find(':') == std::string_view::npos) {
        Fail(StreamError::BadPartHead);
        return;
      }
      if (const auto type = HeaderValue(*line, "Content-Type"); type && *type != "image/jpeg") {
        Fail(StreamError::BadPartHead);
        return;
      }
      if (const auto length = HeaderValue(*line, "Content-Length")) lengthValue = length;
    }
    if (!lengthValue) {
      Fail(StreamError::BadPartHead);
      return;
    }
  }
  const auto length = ParseContentLength(*lengthValue);
  if (!length) {
    Fail(StreamError::BadContentLength);
    return;
  }

  bodyLength_ = *length;
  bodyLeft_ = *length;
  capturingThisPart_ = capture_;
  captured_.clear();
  if (capturingThisPart_ == BodyCapture::On) captured_.reserve(*length);
  state_ = State::Body;
}

std::size_t MultipartParser::TakeBodyBytes(std::span<const std::uint8_t> bytes, bool& ended) {
  const std::size_t take = std::min(bytes.size(), bodyLeft_);
  const std::size_t offset = bodyLength_ - bodyLeft_;
  for (std::size_t i = offset; i < bodyStart_.size() && i - offset < take; ++i) {
    bodyStart_[i] = bytes[i - offset];
  }
  if (take >= 2) {
    bodyEnd_ = {bytes[take - 2], bytes[take - 1]};
  } else if (take == 1) {
    bodyEnd_ = {bodyEnd_[1], bytes[0]};
  }
  if (capturingThisPart_ == BodyCapture::On) {
    captured_.insert(captured_.end(), bytes.begin(), bytes.begin() + static_cast<long>(take));
  }
  bodyLeft_ -= take;
  if (bodyLeft_ == 0) {
    const bool jpeg = bodyStart_[0] == kMarkerByte && bodyStart_[1] == kStartOfImage &&
                      bodyEnd_[0] == kMarkerByte && bodyEnd_[1] == kEndOfImage;
    lastVerdict_ = jpeg ? PartVerdict::Good : PartVerdict::BadJpeg;
    ++partsSeen_;
    state_ = State::PartHead;
    ended = true;
  }
  return take;
}

void MultipartParser::Fail(StreamError error) {
  error_ = error;
  state_ = State::Failed;
}

}  // namespace zv::load
