// The stream worker: one per accepted connection. Sends the response head at once, without
// reading the request, then draws, compresses and sends test-card frames until the peer goes.
// With an HTTP option it reads the request head first, and answers with the stream, a snapshot,
// or a refusal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/TMemoryStream.h"
#include "encoder/CardEncoder.h"
#include "fault/BandwidthPacer.h"
#include "fault/ConnectionFaults.h"
#include "http/RequestRoute.h"
#include "server/CardFrames.h"
#include "server/ConnectionSlot.h"
#include "server/StreamOptions.h"
#include "server/TThreadSocket.h"

namespace zv {

class THTTPClient : public TThreadSocket {
 public:
  // `slot` is the connection's place in the listener's count, given back when the worker is
  // destroyed, however it ends.
  // `faults` are what this connection is to commit (--fault); none by default.
  THTTPClient(UiThread& ui, FileDescriptor connection, StreamOptions options = {},
              ConnectionSlot slot = {}, ConnectionFaults faults = {});

 protected:
  void Execute() override;

  // Sends every byte or ends the worker silently: a peer that has gone is the normal end of a
  // stream, not an error.
  void SendBuffer(const void* data, std::size_t length);

  // Ends the worker silently because a call on the connection failed with `error`, which
  // tells how the connection ended.
  [[noreturn]] void Lost(int error);

  // The three steps of a frame, each reported under its own name when it fails: drawing the
  // card, handing the drawing to the image (which codes what changed), and writing the JPEG
  // file. Tests override them to make one step fail.
  virtual void DrawFrame(CardEncoder& card, std::uint32_t tickMs, std::int32_t frameNumber,
                         std::int32_t rateBytesPerSec);
  virtual void AssignImage(CardEncoder& card);
  virtual void SaveImage(CardEncoder& card, TMemoryStream& stream);

 private:
  // Runs `step`; a failure of the error family is reported as `stepName` followed by its
  // message, which ends the worker.
  template <class Step>
  void RunReported(std::string_view stepName, Step&& step);

  // Sends the part head and the JPEG bytes that follow it, in as few calls as the socket takes.
  void SendPart(std::string_view head, const std::uint8_t* jpeg, std::size_t jpegLength);
  // The same under a bandwidth fault: in pieces, each when the rate allows.
  void SendPaced(const void* data, std::size_t length);

  // Waits `duration` with nothing sent, for a fault; ends the worker if the peer goes.
  void Pause(std::chrono::milliseconds duration);

  // Closes the connection, after telling the camera's reboot that it is closed.
  void CloseConnection();

  // Does what a fault asks once a part (0: the response head) has gone; false when the
  // connection has been ended by it.
  bool FaultAfterPart(std::int64_t part);

  // Draws a frame and writes its JPEG file into the frames' buffer, each step reported under its
  // own name.
  void MakeFrame(CardFrames& frames, std::uint32_t tickMs, std::int32_t frameNumber,
                 std::int32_t rateBytesPerSec);
  // MakeFrame as CardFrames::Make takes it.
  auto MakeStep() {
    return [this](CardFrames& frames, std::uint32_t tickMs, std::int32_t frameNumber,
                  std::int32_t rateBytesPerSec) {
      MakeFrame(frames, tickMs, frameNumber, rateBytesPerSec);
    };
  }

  // Sends `head`, then frames until the peer goes.
  void ServeStream(const std::string& head, PartStamps stamps);

  // Sends one frame, drawn now as a stream's first, with its own response head.
  void ServeSnapshot(Body body, std::string_view fields);

  // Answers as the request head read asks, then ends the connection.
  void ServeRequest();

  // Ends what is sent, and reads and drops what the client still sends until it closes too,
  // within limits, so that the reply reaches it whole.
  void CloseAfterReply();

  // Hands the frames and bytes sent since the last time to the events.
  void ReportSent();

  const StreamOptions options_;
  // When the listener took the connection: the first frame's latency counts from here.
  const std::chrono::steady_clock::time_point accepted_;
  // What the events are told when the connection ends. The counts are plain members, kept by
  // this thread alone, so that a frame costs no shared write.
  ConnectionSummary summary_;
  std::int64_t framesSent_ = 0;
  std::int64_t bytesSent_ = 0;
  std::int64_t framesReported_ = 0;
  std::int64_t bytesReported_ = 0;
  // The error of the call that failed, 0 while none has.
  int lostError_ = 0;
  ConnectionFaults faults_;
  // Under a bandwidth fault, when each byte of the stream may go; nothing otherwise.
  std::optional<BandwidthPacer> pacer_;
  // A frame's copy that a fault damages, so that the encoder's own file stays whole.
  std::vector<std::uint8_t> damaged_;
  // Given back when the worker is destroyed, after its body has ended and closed the
  // connection, so that a new client is admitted only once the old one's descriptor is free.
  ConnectionSlot slot_;
};

}  // namespace zv
