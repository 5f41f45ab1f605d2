// What one run of the load client does, as its command line says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <variant>

#include "encoder/FrameFormat.h"

namespace zv::load {

// How the stream starts: the program's HTTP response, or bare multipart parts as a GStreamer
// tcpserversink sends them, whose boundary is whatever their first line says.
enum class Framing { HttpResponse, RawMultipart };

enum class ReportFormat { Text, Json };

struct LoadOptions {
  std::uint16_t port = 0;
  int clients = 1;
  double seconds = 10.0;
  // Frames each client consumes per second on a fixed schedule; 0 reads flat out.
  double framesPerSecond = 0.0;
  // SO_RCVBUF set before connecting; 0 leaves the system's default.
  int receiveBufferBytes = 0;
  // The server process whose processor time and resident memory are sampled; 0 for none.
  pid_t serverPid = 0;
  // The size and quality the server makes its frames at: where the clock is read, and how far
  // JPEG may blur it.
  FrameFormat frameFormat;
  // Whether frame ages are measured, by reading the clock drawn on every `ageEvery`-th frame.
  bool measureAge = false;
  int ageEvery = 0;  // 0 chooses: every frame when paced, every 16th when flat out
  // Connections each client makes one after another, each closed after its first frame; the run
  // ends when all are done. With 0, each client keeps one connection for the whole run.
  int connectionsInSequence = 0;
  Framing framing = Framing::HttpResponse;
  ReportFormat format = ReportFormat::Text;

  [[nodiscard]] bool Paced() const { return framesPerSecond > 0.0; }
  [[nodiscard]] int AgeEvery() const {
    if (ageEvery > 0) return ageEvery;
    return Paced() ? 1 : 16;
  }
};

// The options, or the exit status to end with after --help or a usage error (CLI11 has printed
// the help or the error then).
std::variant<LoadOptions, int> ParseLoadOptions(int argc, char** argv);

}  // namespace zv::load
