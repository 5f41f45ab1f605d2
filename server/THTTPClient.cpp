#include "server/THTTPClient.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "core/Constants.h"
#include "core/Error.h"
#include "core/ScopeGuard.h"
#include "core/TickCount.h"
#include "fault/DamagedPart.h"
#include "http/LingeringClose.h"
#include "http/RequestReader.h"
#include "http/WireFormat.h"
#include "net/Socket.h"
#include "server/FrameBudget.h"
#include "server/FrameSchedule.h"

namespace zv {

THTTPClient::THTTPClient(UiThread& ui, FileDescriptor connection, StreamOptions options,
                         ConnectionSlot slot, ConnectionFaults faults)
    : TThreadSocket(ui, std::move(connection)),
      options_(std::move(options)),
      accepted_(std::chrono::steady_clock::now()),
      faults_(std::move(faults)),
      slot_(std::move(slot)) {}

void THTTPClient::Lost(int error) {
  lostError_ = error;
  throw EAbort();
}

void THTTPClient::SendBuffer(const void* data, std::size_t length) {
  if (pacer_) {
    SendPaced(data, length);
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const SysResult<std::size_t> sent = Send(FSocket, bytes, length);
    if (!sent.ok() || sent.value == 0) Lost(sent.error);
    bytesSent_ += static_cast<std::int64_t>(sent.value);
    bytes += sent.value;
    length -= sent.value;
  }
}

void THTTPClient::SendPaced(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t pieceBytes = pacer_->PieceBytes();
  while (length > 0) {
    const auto due = pacer_->DueAfter(bytesSent_);
    if (const auto now = std::chrono::steady_clock::now(); due > now) {
      Pause(std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    const SysResult<std::size_t> sent = Send(FSocket, bytes, std::min(length, pieceBytes));
    if (!sent.ok() || sent.value == 0) Lost(sent.error);
    bytesSent_ += static_cast<std::int64_t>(sent.value);
    bytes += sent.value;
    length -= sent.value;
  }
}

void THTTPClient::Pause(std::chrono::milliseconds duration) {
  if (WaitPeerGone(FSocket, duration)) Lost(0);
}

void THTTPClient::SendPart(std::string_view head, const std::uint8_t* jpeg,
                           std::size_t jpegLength) {
  if (pacer_) {
    SendPaced(head.data(), head.size());
    SendPaced(jpeg, jpegLength);
    return;
  }
  // One call for both pieces while the socket takes them whole, which is the usual case; what a
  // call leaves over goes out with SendBuffer.
  SendPiece pieces[] = {{head.data(), head.size()}, {jpeg, jpegLength}};
  const SysResult<std::size_t> sent = SendPieces(FSocket, pieces, 2);
  if (!sent.ok() || sent.value == 0) Lost(sent.error);
  bytesSent_ += static_cast<std::int64_t>(sent.value);
  std::size_t done = sent.value;
  if (done < head.size()) {
    SendBuffer(head.data() + done, head.size() - done);
    done = head.size();
  }
  SendBuffer(jpeg + (done - head.size()), jpegLength - (done - head.size()));
}

void THTTPClient::DrawFrame(CardEncoder& card, std::uint32_t tickMs, std::int32_t frameNumber,
                            std::int32_t rateBytesPerSec) {
  card.Draw(tickMs, frameNumber, rateBytesPerSec);
}

void THTTPClient::AssignImage(CardEncoder& card) { card.Code(); }

void THTTPClient::SaveImage(CardEncoder& card, TMemoryStream& stream) { card.Save(stream); }

template <class Step>
void THTTPClient::RunReported(std::string_view stepName, Step&& step) {
  try {
    step();
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& error) {
    ReportAndStop(std::string(stepName) + error.what());
  }
}

void THTTPClient::MakeFrame(CardFrames& frames, std::uint32_t tickMs, std::int32_t frameNumber,
                            std::int32_t rateBytesPerSec) {
  CardEncoder* card = nullptr;
  RunReported(kDrawStepName, [&] {
    // The encoder is made with the first frame, inside its drawing step: the format's shared
    // parts (the card's font above all) are made on first use, and a failure there is a failure
    // to draw. The snapshot's frame is made here too, so it shows the camera's label as well.
    card = &frames.Encoder();
    DrawFrame(*card, tickMs, frameNumber, rateBytesPerSec);
  });
  RunReported(kCodeStepName, [&] { AssignImage(*card); });
  RunReported(kSaveStepName, [&] { SaveImage(*card, frames.Jpeg()); });
}

void THTTPClient::ReportSent() {
  options_.events->Sent(framesSent_ - framesReported_, bytesSent_ - bytesReported_);
  framesReported_ = framesSent_;
  bytesReported_ = bytesSent_;
}

void THTTPClient::Execute() {
  if (const SysResult<Endpoint> peer = PeerEndpoint(FSocket); peer.ok()) summary_.peer = peer.value;
  options_.events->ConnectionStarted(summary_.peer);
  // Declared first so that it runs last, once the connection is closed: the events hear of its
  // end however the body ends.
  const ScopeGuard tellEnd([this] {
    try {
      ReportSent();
      summary_.frames = framesSent_;
      summary_.bytes = bytesSent_;
      summary_.duration = std::chrono::steady_clock::now() - accepted_;
      summary_.end = ConnectionEndOf(lostError_);
      options_.events->ConnectionEnded(summary_);
    } catch (const std::exception&) {
      // A log line or a count that could not be made must not end the process.
    }
  });
  // The connection is closed after the frame objects have been released, however the body
  // ends.
  const ScopeGuard closeConnection([this] { CloseConnection(); });

  if (options_.http.ReadsRequest()) {
    ServeRequest();
  } else {
    summary_.answer = ConnectionAnswer::Stream;
    ServeStream(std::string(ResponseHead()), PartStamps::Off);
  }
}

void THTTPClient::ServeRequest() {
  const RequestRead request = ReadRequestHead(FSocket, options_.http.requestTimeLimit);
  if (request.end == RequestEnd::Complete) summary_.requestLine = RequestLineOf(request.head);
  // The peer's address counts only for the password check's back-off; one the system could not
  // tell (at the worker's start) is counted as 0.0.0.0, with every other such peer.
  const Requester requester{summary_.peer.address, [this](std::chrono::milliseconds wait) {
                              return WaitPeerGone(FSocket, wait);
                            }};
  const Route route = RouteRequest(request.end, request.head, options_.http, requester);
  if (route.failedUser) options_.events->LoginFailed(summary_.peer, *route.failedUser);
  const std::string fields = CommonFields(options_.http);
  switch (route.answer) {
    case Answer::Nothing:
      return;
    case Answer::Stream: {
      summary_.answer = ConnectionAnswer::Stream;
      const std::string head = ResponseHead(fields);
      if (route.body == Body::Sent) {
        ServeStream(head, options_.http.stamps);
        return;
      }
      SendBuffer(head.data(), head.size());
      break;
    }
    case Answer::Snapshot:
      summary_.answer = ConnectionAnswer::Snapshot;
      ServeSnapshot(route.body, fields);
      break;
    case Answer::Status: {
      summary_.answer = ConnectionAnswer::Status;
      summary_.status = static_cast<int>(route.status);
      const std::string response = StatusResponse(route.status, options_.http, route.body);
      SendBuffer(response.data(), response.size());
      break;
    }
  }
  CloseAfterReply();
}

void THTTPClient::ServeSnapshot(Body body, std::string_view fields) {
  // A snapshot is a stream's first frame: number 1, no rate yet.
  CardFrames frames(options_.format, options_.label, std::chrono::steady_clock::now());
  const TMemoryStream& jpeg = frames.Make(GetTickCount(), MakeStep());
  const std::string head = SnapshotHead(jpeg.Size(), fields);
  if (body == Body::Sent) {
    SendPart(head, jpeg.Data(), jpeg.Size());
    ++framesSent_;
  } else {
    SendBuffer(head.data(), head.size());
  }
}

void THTTPClient::CloseAfterReply() {
  if (const SysStatus closed = zv::CloseAfterReply(FSocket); !closed.ok()) {
    lostError_ = closed.error;
  }
}

bool THTTPClient::FaultAfterPart(std::int64_t part) {
  if (!faults_.Any()) return true;
  const AfterPart after = faults_.AfterPartSent(part, std::chrono::steady_clock::now());
  switch (after.end) {
    case StreamEnd::None:
      break;
    case StreamEnd::Drop:
      // A FIN at once, then what the client still sends is read until it closes too, within
      // limits, so that the close is not turned into a reset by bytes left unread.
      CloseAfterReply();
      return false;
    case StreamEnd::Reset:
      (void)SetResetOnClose(FSocket);
      CloseConnection();
      return false;
  }
  if (after.stall.count() > 0) Pause(after.stall);
  return true;
}

void THTTPClient::CloseConnection() {
  if (!FSocket.Valid()) return;
  if (options_.connections &&
      options_.connections->Leave(FSocket.Get()) == CameraConnections::Fate::Reset) {
    if (!summary_.faults.empty()) summary_.faults += ',';
    summary_.faults += FaultName(FaultKind::Reboot);
  }
  FSocket.Reset();
}

void THTTPClient::ServeStream(const std::string& head, PartStamps stamps) {
  // Frames wait in the program, not in the socket: a frame is drawn only once what was sent
  // before it has nearly all left, so the clock it shows is at most a frame or so older than
  // the moment the client reads it. Without this a slow reader would be sent frames that wait
  // seconds in the socket's buffer. If the option is missing, frames are only staler.
  (void)SetNotSentLowWater(FSocket, NotSentLowWaterBytesFor(options_.format.size));

  if (faults_.Any()) {
    summary_.faults = faults_.Names();
    if (const auto delay = faults_.HeadDelay(); delay.count() > 0) Pause(delay);
    if (const auto rate = faults_.BytesPerSecond()) {
      pacer_.emplace(*rate, std::chrono::steady_clock::now());
    }
  }
  SendBuffer(head.data(), head.size());
  if (!FaultAfterPart(0)) return;

  std::int64_t part = 0;
  PartPrefix prefix = PartPrefix::None;
  // Monotonic, so that a change of the wall clock cannot distort the rate.
  const auto startTime = std::chrono::steady_clock::now();
  // The drawing and its JPEG coding in one, with the frame number and the bytes behind the rate:
  // it keeps the frame's MCUs, drawn and coded, so that each frame redraws and codes only what
  // changed. The number is that of the part about to be sent, which its frame shows: a part sent
  // again by a freeze counts too.
  CardFrames frames(options_.format, options_.label, startTime);
  // A paced stream's first frame is due at once, now that the response head has gone.
  FrameSchedule schedule(options_.framesPerSecond, startTime);
  std::optional<PartStamp> stamp;
  auto reportedAt = startTime;

  for (;;) {
    schedule.WaitForNextFrame();
    // Where a reboot could not wake this thread (Windows), it ends the stream here.
    if (options_.connections && options_.connections->WasReset(FSocket.Get())) Lost(ECONNRESET);
    // A peer given up by the watch ends the stream here, with the error that says so.
    if (const SysStatus writable = WaitWritable(FSocket); !writable.ok()) Lost(writable.error);
    ++part;
    PartPlan plan;
    if (faults_.Any()) {
      plan = faults_.BeforePart(part, std::chrono::steady_clock::now());
      if (plan.delay.count() > 0) Pause(plan.delay);
    }
    if (!plan.repeat) {
      // A repeat sends the frame sent last as it was, its number and clock frozen.
      const std::uint32_t tickMs = GetTickCount();
      if (stamps == PartStamps::On) {
        stamp = PartStamp{std::chrono::system_clock::now(), frames.NextNumber(), {}};
      }
      frames.Make(tickMs, MakeStep());
    }
    const TMemoryStream& Stream = frames.Jpeg();
    // Any damage is done to a copy: the encoder's file must stay whole for the next frame.
    const DamagedPart sent =
        DamagePart(plan, Stream.Data(), Stream.Size(), faults_.Random(), damaged_);
    if (stamp) stamp->fault = sent.faults;

    frames.Sent(sent.bytes);
    const auto now = std::chrono::steady_clock::now();

    SendPart(PartHead(prefix, sent.claimedBytes, stamp), sent.data, sent.bytes);
    // The counts go to the events at most once per interval, read from the clock the rate
    // needed anyway: a frame adds no call and no shared write.
    if (++framesSent_ == 1) {
      options_.events->FirstFrameSent(std::chrono::steady_clock::now() - accepted_);
    }
    if (now - reportedAt >= kSentCountInterval) {
      ReportSent();
      reportedAt = now;
    }
    // Stream is not emptied: the next frame replaces its bytes, and the encoder writes again
    // only what changed in them.
    prefix = PartPrefix::CrLf;
    if (!FaultAfterPart(part)) return;
  }
}

}  // namespace zv
