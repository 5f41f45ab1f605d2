// zv_send_floor: the least a server of this stream can spend per frame. It sends every client
// the same JPEG file as every part, one sendmsg per part, flat out (SendFloor.h); the load
// client reads it as it reads the program, and the processor time per frame it reports for it
// (--pid) is the floor that the program's own figure is set beside.
//   zv_send_floor [--size WxH] [--quality Q]
// The file is the card's first frame (clock 0, frame 1, rate 0) at that size and quality, as
// the program would make it: 640 x 400 at quality 90 by default. It prints the port it listens
// on (127.0.0.1, chosen by the system) on a line of standard output, as zv_load_server does,
// and serves until its standard input ends.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <cerrno>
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

namespace {

// The frame a connection's first part would carry, at clock 0 and rate 0.
std::string FirstFrame(const zv::FrameFormat& format) {
  zv::CardEncoder card(zv::CardCodec::For(format));
  card.Draw(0, 1, 0);
  card.Code();
  zv::TMemoryStream stream;
  card.Save(stream);
  return {reinterpret_cast<const char*>(stream.Data()), stream.Size()};
}

}  // namespace

int main(int argc, char** argv) {
  zv::FrameFormat format;
  std::string frameSize = zv::FrameSizeText(format.size);
  CLI::App app{
      "Sends every client the card's first frame as every part of a motion-JPEG stream, one "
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  format.size = *zv::ParseFrameSize(frameSize);
  // Never destroyed: the process ends with its connections still sending, as the program does.
  std::optional<zv::load::SendFloor> floor;
  try {
    zv::IgnoreSigPipe();
    floor.emplace(FirstFrame(format));
    std::printf("%u\n", unsigned{floor->Port()});
    std::fflush(stdout);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zv_send_floor: %s\n", error.what());
    return 3;
  }
  char byte = 0;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) break;
  }
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}
