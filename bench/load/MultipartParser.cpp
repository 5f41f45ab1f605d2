#include "bench/load/MultipartParser.h"

#include <optional>

#include "testing/HttpHead.h"

namespace zv::load {
namespace {

// A part head is about 95 bytes: a reader that must not run ahead asks for a little more, and
// what it gets beyond the head belongs to the same part's body.
constexpr std::size_t kHeadReadBytes = 128;

constexpr std::uint8_t kMarkerByte = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;

test::StreamStart StartOf(Framing framing) {
  return framing == Framing::HttpResponse ? test::StreamStart::Response : test::StreamStart::Parts;
}

}  // namespace

MultipartParser::MultipartParser(Framing framing)
    : framing_(framing), reader_(StartOf(framing), kMaxHeadBytes) {}

MultipartParser::FeedResult MultipartParser::Feed(std::span<const std::uint8_t> bytes) {
  FeedResult result;
  while (result.consumed < bytes.size() && !result.partEnded && Error() == StreamError::None) {
    const test::StreamReader::Step step = reader_.Feed(bytes.subspan(result.consumed));
    result.consumed += step.consumed;
    if (!step.body.empty()) TakeBodyBytes(step.body);
    if (step.event == test::StreamReader::Event::PartHead && CheckPartHead()) StartBody();
    if (step.event == test::StreamReader::Event::PartEnd) {
      EndBody();
      result.partEnded = true;
    }
    if (step.consumed == 0) break;
  }
  return result;
}

std::size_t MultipartParser::BytesToReadNext() const {
  return Error() == StreamError::None && reader_.InBody() ? reader_.BodyLeft() : kHeadReadBytes;
}

bool MultipartParser::CheckPartHead() {
  // The reader has checked the CR LF in front, the boundary line, that every other line is a
  // field and that the length is usable.
  std::string_view head = reader_.Head();
  if (head.starts_with(test::kLineEnd)) head.remove_prefix(test::kLineEnd.size());
  test::HeadLines lines(head);
  lines.Next();  // the boundary line
  bool good = true;
  if (framing_ == Framing::HttpResponse) {
    // The program's parts carry exactly these lines, in this order.
    const auto motion = lines.Next();
    const auto type = lines.Next();
    const auto length = lines.Next();
    good = motion == "Motion-Event: 0" && type == "Content-Type: image/jpeg" && length &&
           length->starts_with("Content-Length: ") && !lines.Next();
  } else {
    // Other senders choose their own lines; a Content-Type must name a JPEG.
    while (const auto line = lines.Next()) {
      const std::optional<test::HeadField> field = test::SplitField(*line);
      if (field && test::SameFieldName(field->name, "Content-Type") &&
          field->value != "image/jpeg") {
        good = false;
      }
    }
  }
  if (!good) error_ = StreamError::BadPartHead;
  return good;
}

void MultipartParser::StartBody() {
  bodyOffset_ = 0;
  capturingThisPart_ = capture_;
  captured_.clear();
  if (capturingThisPart_ == BodyCapture::On) captured_.reserve(reader_.BodyLength());
}

void MultipartParser::TakeBodyBytes(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = bodyOffset_; i < bodyStart_.size() && i - bodyOffset_ < bytes.size(); ++i) {
    bodyStart_[i] = bytes[i - bodyOffset_];
  }
  if (bytes.size() >= 2) {
    bodyEnd_ = {bytes[bytes.size() - 2], bytes[bytes.size() - 1]};
  } else {
    bodyEnd_ = {bodyEnd_[1], bytes[0]};
  }
  if (capturingThisPart_ == BodyCapture::On) {
    captured_.insert(captured_.end(), bytes.begin(), bytes.end());
  }
  bodyOffset_ += bytes.size();
}

void MultipartParser::EndBody() {
  const bool jpeg = bodyStart_[0] == kMarkerByte && bodyStart_[1] == kStartOfImage &&
                    bodyEnd_[0] == kMarkerByte && bodyEnd_[1] == kEndOfImage;
  lastVerdict_ = jpeg ? PartVerdict::Good : PartVerdict::BadJpeg;
}

}  // namespace zv::load
