#include "server/THTTPClient.h"

#include <chrono>
#include <string>

#include "common/Constants.h"
#include "platform/Error.h"
#include "platform/Socket.h"
#include "platform/TickCount.h"
#include "server/FrameSchedule.h"
#include "server/WireFormat.h"
#include "testcard/DrawTestCard.h"

namespace zv {

THTTPClient::THTTPClient(UiThread& ui, FileDescriptor connection, StreamOptions options)
    : TThreadSocket(ui, std::move(connection)), options_(options) {}

void THTTPClient::SendBuffer(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const SysResult<std::size_t> sent = Send(FSocket, bytes, length);
    if (!sent.ok() || sent.value == 0) throw EAbort();
    bytes += sent.value;
    length -= sent.value;
  }
}

void THTTPClient::DrawFrame(TBitmap& bitmap, std::uint32_t tickMs, std::int32_t frameNumber,
                            std::int32_t rateBytesPerSec) {
  DrawTestCard(bitmap, tickMs, frameNumber, rateBytesPerSec);
}

void THTTPClient::AssignImage(TJPEGImage& image, const TBitmap& bitmap) { image.Assign(bitmap); }

void THTTPClient::SaveImage(TJPEGImage& image, TMemoryStream& stream) {
  image.SaveToStream(stream);
}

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

void THTTPClient::Execute() {
  // Declared first so that it runs last: the connection is closed after the frame objects
  // below have been released, however the body ends.
  struct CloseConnection {
    FileDescriptor& socket;
    ~CloseConnection() { socket.Reset(); }
  } const closeConnection{FSocket};

  TMemoryStream Stream;
  TBitmap Bitmap(kFrameWidthPx, kFrameHeightPx);
  TJPEGImage Image;
  Bitmap.Canvas().SetFont(kCardFontFamily, kCardFontEmPx);

  const std::string_view head = ResponseHead();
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

  for (;;) {
    schedule.WaitForNextFrame();
    const std::uint32_t tickMs = GetTickCount();
    RunReported("with Bitmap.Canvas ", [&] {
      DrawFrame(Bitmap, tickMs, static_cast<std::int32_t>(frameNumber),
                static_cast<std::int32_t>(rateBytesPerSec));
      ++frameNumber;
    });
    RunReported("Image.Assign(Bitmap) ", [&] { AssignImage(Image, Bitmap); });
    RunReported("Image.SaveToStream(Stream) ", [&] {
      SaveImage(Image, Stream);
      byteTotal += static_cast<std::int64_t>(Stream.Size());
      const auto elapsed = std::chrono::steady_clock::now() - startTime;
      const auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
      if (wholeSeconds > 0) rateBytesPerSec = byteTotal / wholeSeconds;
    });

    const std::string partHead = PartHead(prefix, Stream.Size());
    SendBuffer(partHead.data(), partHead.size());
    SendBuffer(Stream.Data(), Stream.Size());
    Stream.Clear();
    prefix = PartPrefix::CrLf;
  }
}

}  // namespace zv
