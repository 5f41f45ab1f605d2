#include "testing/StreamReader.h"

#include <algorithm>
#include <optional>

#include "testing/HttpHead.h"

namespace zv::test {
namespace {

constexpr std::string_view kBoundaryDashes = "--";
constexpr std::size_t kMaxBoundaryChars = 70;

// Far more than a 640 x 400 JPEG needs, and little enough that a wrong length fails fast.
constexpr std::uint64_t kMaxBodyBytes = 64 * 1024 * 1024;
// SOI and EOI alone.
constexpr std::uint64_t kMinBodyBytes = 4;

bool IsStreamStatus(std::string_view line) {
  const std::optional<StatusLine> status = SplitStatusLine(line);
  return status && (status->version == "HTTP/1.1" || status->version == "HTTP/1.0") &&
         status->status == 200;
}

}  // namespace

std::string_view ErrorText(StreamError error) {
  switch (error) {
    case StreamError::None:
      return "no error";
    case StreamError::BadResponseHead:
      return "the response head is not a 200 multipart/x-mixed-replace response with a boundary";
    case StreamError::HeadTooLong:
      return "a head has no empty line within the bytes a head may take";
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

StreamReader::StreamReader(StreamStart start, std::size_t maxHeadBytes)
    : state_(start == StreamStart::Response ? State::ResponseHead : State::PartHead),
      maxHeadBytes_(maxHeadBytes) {
  // Held once for the reader's life: a head never makes it allocate again.
  head_.reserve(maxHeadBytes_);
}

StreamReader::Step StreamReader::Feed(std::string_view bytes) {
  return Feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

StreamReader::Step StreamReader::Feed(std::span<const std::uint8_t> bytes) {
  Step step;
  bool complete = false;
  switch (state_) {
    case State::ResponseHead:
      step.consumed = TakeHeadBytes(bytes, complete);
      if (complete) {
        FinishResponseHead();
        step.event = Event::ResponseHead;
      }
      break;
    case State::PartHead:
      step.consumed = TakeHeadBytes(bytes, complete);
      if (complete) {
        FinishPartHead();
        if (state_ == State::Body) step.event = Event::PartHead;
      }
      break;
    case State::Body:
      step.consumed = std::min(bytes.size(), bodyLeft_);
      step.body = bytes.first(step.consumed);
      bodyLeft_ -= step.consumed;
      if (bodyLeft_ == 0) {
        ++partsEnded_;
        state_ = State::PartHead;
        step.event = Event::PartEnd;
      }
      break;
    case State::Failed:
      break;
  }
  return step;
}

std::size_t StreamReader::TakeHeadBytes(std::span<const std::uint8_t> bytes, bool& complete) {
  if (headComplete_) {
    head_.clear();
    headComplete_ = false;
  }
  const std::size_t before = head_.size();
  const std::size_t take = std::min(bytes.size(), maxHeadBytes_ - before);
  head_.append(reinterpret_cast<const char*>(bytes.data()), take);
  // The empty line may straddle the bytes held and the bytes just added.
  constexpr std::size_t kOverlap = kHeadEnd.size() - 1;
  const std::size_t end =
      std::string_view(head_).find(kHeadEnd, before > kOverlap ? before - kOverlap : 0);
  if (end == std::string_view::npos) {
    if (head_.size() == maxHeadBytes_) Fail(StreamError::HeadTooLong);
    return take;
  }
  head_.resize(end + kHeadEnd.size());
  headComplete_ = true;
  complete = true;
  return head_.size() - before;
}

void StreamReader::FinishResponseHead() {
  HeadLines lines(head_);
  const std::optional<std::string_view> statusLine = lines.Next();
  const std::optional<std::string_view> contentType = ResponseField(head_, "Content-Type");
  const std::optional<std::string_view> boundary =
      contentType ? MultipartBoundary(*contentType) : std::nullopt;
  if (!statusLine || !IsStreamStatus(*statusLine) || !boundary) {
    Fail(StreamError::BadResponseHead);
    return;
  }
  boundaryLine_ = kBoundaryDashes;
  boundaryLine_ += *boundary;
  state_ = State::PartHead;
}

void StreamReader::FinishPartHead() {
  std::string_view text = head_;
  // Every part but the first starts with the CR LF that ends the body before it; the first
  // of bare parts may too, when the bytes are taken up in the middle of a stream.
  const bool prefixed = text.starts_with(kLineEnd);
  if (partsEnded_ > 0 && !prefixed) {
    Fail(StreamError::MissingPrefix);
    return;
  }
  if (prefixed && (partsEnded_ > 0 || boundaryLine_.empty())) text.remove_prefix(kLineEnd.size());

  HeadLines lines(text);
  const std::optional<std::string_view> boundaryLine = lines.Next();
  if (!boundaryLine) {
    Fail(StreamError::BadBoundaryLine);
    return;
  }
  if (boundaryLine_.empty()) {
    // Bare parts name their boundary only in their first line.
    if (!boundaryLine->starts_with(kBoundaryDashes) ||
        boundaryLine->size() <= kBoundaryDashes.size() ||
        boundaryLine->size() > kBoundaryDashes.size() + kMaxBoundaryChars) {
      Fail(StreamError::BadBoundaryLine);
      return;
    }
    boundaryLine_ = *boundaryLine;
  } else if (*boundaryLine != boundaryLine_) {
    Fail(StreamError::BadBoundaryLine);
    return;
  }

  std::optional<std::string_view> lengthValue;
  while (const std::optional<std::string_view> line = lines.Next()) {
    const std::optional<HeadField> field = SplitField(*line);
    if (!field) {
      Fail(StreamError::BadPartHead);
      return;
    }
    if (!lengthValue && SameFieldName(field->name, "Content-Length")) lengthValue = field->value;
  }
  if (!lengthValue) {
    Fail(StreamError::BadPartHead);
    return;
  }
  const std::optional<std::uint64_t> length = DecimalValue(*lengthValue);
  if (!length || *length < kMinBodyBytes || *length > kMaxBodyBytes) {
    Fail(StreamError::BadContentLength);
    return;
  }
  bodyLength_ = static_cast<std::size_t>(*length);
  bodyLeft_ = bodyLength_;
  state_ = State::Body;
}

void StreamReader::Fail(StreamError error) {
  error_ = error;
  state_ = State::Failed;
}

StreamItems::Taken StreamItems::Feed(std::string_view bytes) {
  Taken taken;
  for (;;) {
    const StreamReader::Step step = reader_.Feed(bytes.substr(taken.consumed));
    taken.consumed += step.consumed;
    part_.jpeg.insert(part_.jpeg.end(), step.body.begin(), step.body.end());
    switch (step.event) {
      case StreamReader::Event::None:
        return taken;
      case StreamReader::Event::ResponseHead:
        responseHead_ = reader_.Head();
        taken.item = Item::ResponseHead;
        return taken;
      case StreamReader::Event::PartHead:
        part_.head = reader_.Head();
        part_.jpeg.clear();
        part_.jpeg.reserve(reader_.BodyLength());
        break;
      case StreamReader::Event::PartEnd:
        taken.item = Item::Part;
        return taken;
    }
  }
}

}  // namespace zv::test
