#include "server/THTTPClient.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "core/Constants.h"
#include "core/Error.h"
#include "core/ScopeGuard.h"
#include "core/TickCount.h"
#include "http/RequestReader.h"
#include "http/WireFormat.h"
#include "net/Socket.h"
#include "server/AverageRate.h"
#include "server/FrameSchedule.h"

namespace zv {

THTTPClient::THTTPClient(UiThread& ui, FileDescriptor connection, StreamOptions options,
                         ConnectionSlot slot)
    : TThreadSocket(ui, std::move(connection)),
      options_(std::move(options)),
      slot_(std::move(slot)) {}

void THTTPClient::SendBuffer(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const SysResult<std::size_t> sent = Send(FSocket, bytes, length);
    if (!sent.ok() || sent.value == 0) throw EAbort();
    bytes += sent.value;
    length -= sent.value;
  }
}

void THTTPClient::SendPart(std::string_view head, const TMemoryStream& jpeg) {
  // One call for both pieces while the socket takes them whole, which is the usual case; what a
  // call leaves over goes out with SendBuffer.
  SendPiece pieces[] = {{head.data(), head.size()}, {jpeg.Data(), jpeg.Size()}};
  const SysResult<std::size_t> sent = SendPieces(FSocket, pieces, 2);
  if (!sent.ok() || sent.value == 0) throw EAbort();
  std::size_t done = sent.value;
  if (done < head.size()) {
    SendBuffer(head.data() + done, head.size() - done);
    done = head.size();
  }
  SendBuffer(jpeg.Data() + (done - head.size()), jpeg.Size() - (done - head.size()));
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

void THTTPClient::MakeFrame(CardEncoder& card, TMemoryStream& jpeg, std::uint32_t tickMs,
                            std::int32_t frameNumber, std::int32_t rateBytesPerSec) {
  RunReported(kDrawStepName, [&] { DrawFrame(card, tickMs, frameNumber, rateBytesPerSec); });
  RunReported(kCodeStepName, [&] { AssignImage(card); });
  RunReported(kSaveStepName, [&] { SaveImage(card, jpeg); });
}

void THTTPClient::Execute() {
  // Declared first so that it runs last: the connection is closed after the frame objects
  // have been released, however the body ends.
  const ScopeGuard closeConnection([this] { FSocket.Reset(); });

  if (options_.http.ReadsRequest()) {
    ServeRequest();
  } else {
    ServeStream(std::string(ResponseHead()), PartStamps::Off);
  }
}

void THTTPClient::ServeRequest() {
  const RequestRead request = ReadRequestHead(FSocket, options_.http.requestTimeLimit);
  // The peer's address counts only for the password check's back-off; one the system cannot
  // tell is counted as 0.0.0.0, with every other such peer.
  const SysResult<Endpoint> peer = PeerEndpoint(FSocket);
  const Requester requester{peer.value.address, [this](std::chrono::milliseconds wait) {
                              return WaitPeerGone(FSocket, wait);
                            }};
  const Route route = RouteRequest(request.end, request.head, options_.http, requester);
  if (route.failedUser) options_.events->LoginFailed(peer.value, *route.failedUser);
  const std::string fields = CommonFields(options_.http);
  switch (route.answer) {
    case Answer::Nothing:
      return;
    case Answer::Stream: {
      const std::string head = ResponseHead(fields);
      if (route.body == Body::Sent) {
        ServeStream(head, options_.http.stamps);
        return;
      }
      SendBuffer(head.data(), head.size());
      break;
    }
    case Answer::Snapshot:
      ServeSnapshot(route.body, fields);
      break;
    case Answer::Status: {
      const std::string response = StatusResponse(route.status, options_.http, route.body);
      SendBuffer(response.data(), response.size());
      break;
    }
  }
  CloseAfterReply();
}

void THTTPClient::ServeSnapshot(Body body, std::string_view fields) {
  TMemoryStream jpeg;
  jpeg.Reserve(kFrameBufferBytes);
  CardEncoder card;
  MakeFrame(card, jpeg, GetTickCount(), 1, 0);
  const std::string head = SnapshotHead(jpeg.Size(), fields);
  if (body == Body::Sent) {
    SendPart(head, jpeg);
  } else {
    SendBuffer(head.data(), head.size());
  }
}

void THTTPClient::CloseAfterReply() {
  if (!ShutdownSending(FSocket).ok()) return;
  const auto deadline = std::chrono::steady_clock::now() + kCloseLingerTime;
  std::array<char, 4096> scratch;
  std::size_t dropped = 0;
  while (dropped < kCloseLingerLimitBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!WaitReadable(FSocket, left).ok()) return;
    const SysResult<std::size_t> received = Receive(FSocket, scratch.data(), scratch.size());
    if (!received.ok() || received.value == 0) return;
    dropped += received.value;
  }
}

void THTTPClient::ServeStream(const std::string& head, PartStamps stamps) {
  TMemoryStream Stream;
  // Room for a typical frame from the start, so that the buffer does not grow by doubling to
  // far more than a frame needs.
  Stream.Reserve(kFrameBufferBytes);
  // The drawing and its JPEG coding in one: it keeps the frame's MCUs, drawn and coded, so that
  // each frame redraws and recodes only what changed.
  CardEncoder Card;

  // Frames wait in the program, not in the socket: a frame is drawn only once what was sent
  // before it has nearly all left, so the clock it shows is at most a frame or so older than
  // the moment the client reads it. Without this a slow reader would be sent frames that wait
  // seconds in the socket's buffer. If the option is missing, frames are only staler.
  (void)SetNotSentLowWater(FSocket, kNotSentLowWaterBytes);

  SendBuffer(head.data(), head.size());

  // Unsigned so that it wraps after 2147483647 instead of overflowing; drawn as signed.
  std::uint32_t frameNumber = 1;
  PartPrefix prefix = PartPrefix::None;
  std::int64_t byteTotal = 0;
  std::int64_t rateBytesPerSec = 0;
  // Monotonic, so that a change of the wall clock cannot distort the rate.
  const auto startTime = std::chrono::steady_clock::now();
  // A paced stream's first frame is due at once, now that the response head has gone.
  FrameSchedule schedule(options_.framesPerSecond, startTime);
  std::optional<PartStamp> stamp;

  for (;;) {
    schedule.WaitForNextFrame();
    // A failure shows in the send that follows.
    (void)WaitWritable(FSocket);
    const std::uint32_t tickMs = GetTickCount();
    const auto drawnNumber = static_cast<std::int32_t>(frameNumber);
    if (stamps == PartStamps::On) stamp = PartStamp{std::chrono::system_clock::now(), drawnNumber};
    MakeFrame(Card, Stream, tickMs, drawnNumber, static_cast<std::int32_t>(rateBytesPerSec));
    ++frameNumber;
    byteTotal += static_cast<std::int64_t>(Stream.Size());
    rateBytesPerSec = AverageRate(byteTotal, std::chrono::steady_clock::now() - startTime);

    SendPart(PartHead(prefix, Stream.Size(), stamp), Stream);
    // Stream is not emptied: the next frame replaces its bytes, and the encoder writes again
    // only what changed in them.
    prefix = PartPrefix::CrLf;
  }
}

}  // namespace zv
