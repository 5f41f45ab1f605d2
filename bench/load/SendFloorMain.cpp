// zv_send_floor: the least a server of this stream can spend per frame. It sends every client
// the same JPEG file as every part, one sendmsg per part, flat out (SendFloor.h); the load
// client reads it as it reads the program, and the processor time per frame it reports for it
// (--pid) is the floor that the program's own figure is set beside.
//   zv_send_floor [--size WxH] [--quality Q] [--clock MS]
// The file is the frame the program would make first for a connection at clock MS (123456789 by
// default), at that size and quality: 640 x 400 at quality 90 by default, some 21 KB. It prints the
// port it listens on (127.0.0.1, chosen by the system) on a line of standard output, as
// zv_load_server does, and serves until its standard input ends.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "bench/load/SendFloor.h"
#include "core/Constants.h"
#include "core/TMemoryStream.h"
#include "encoder/CardCodec.h"
#include "encoder/CardEncoder.h"
#include "encoder/FrameFormat.h"
#include "net/Socket.h"
#include "testcard/FrameSize.h"
#include "testing/EndOfInput.h"

namespace {

// The frame a connection would carry at clock `tickMs`, as its first, at rate 0.
std::string OneFrame(const zv::FrameFormat& format, std::uint32_t tickMs) {
  zv::CardEncoder card(zv::CardCodec::For(format));
  card.Draw(tickMs, 1, 0);
  card.Code();
  zv::TMemoryStream stream;
  card.Save(stream);
  return {reinterpret_cast<const char*>(stream.Data()), stream.Size()};
}

// The options, the frame and the listener; ends the process itself once standard input ends.
int Run(int argc, char** argv) {
  zv::FrameFormat format;
  std::string frameSize = zv::FrameSizeText(format.size);
  CLI::App app{
      "Sends every client one frame of the card as every part of a motion-JPEG stream, one "
      "sendmsg per part, flat out: the least a server of the stream spends per frame."};
  app.add_option("--size", frameSize, "size of the frame, WxH")
      ->check(CLI::Validator(
          [](const std::string& text) {
            const std::optional<zv::FrameSize> size = zv::ParseFrameSize(text);
            return size && zv::FrameSizeAllowed(*size) ? std::string()
                                                       : "'" + text + "' is not a frame size WxH";
          },
          "WxH"))
      ->capture_default_str();
  app.add_option("--quality", format.quality, "JPEG quality of the frame")
      ->check(CLI::Range(zv::kJpegQualityMin, zv::kJpegQualityMax))
      ->capture_default_str();
  // A clock of nine digits, as a machine up for a day or more shows: its frame is about as large
  // as the program's (21 KB at the card's own size; the clock at 0 puts the disc where its frame
  // is a quarter smaller).
  std::uint32_t tickMs = 123456789;
  app.add_option("--clock", tickMs, "the clock drawn on the frame, in milliseconds")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  format.size = *zv::ParseFrameSize(frameSize);
  zv::IgnoreSigPipe();
  // Never destroyed: the process ends with its connections still sending, as the program does.
  const zv::load::SendFloor floor(OneFrame(format, tickMs));
  std::printf("%u\n", unsigned{floor.Port()});
  std::fflush(stdout);
  // The test closes the pipe to end the server; so does its own end, however it comes.
  zv::test::WaitForEndOfInput();
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_send_floor: %s\n", error.what());
    return 3;
  }
}
