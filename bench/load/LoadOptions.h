// What one run of the load client does, as its command line says.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "encoder/FrameFormat.h"

namespace zv::load {

// How the stream starts: the program's HTTP response, or bare multipart parts as a GStreamer
// tcpserversink sends them, whose boundary is whatever their first line says.
enum class Framing { HttpResponse, RawMultipart };

enum class ReportFormat { Text, Json };

struct LoadOptions {
  // The ports of the stream on 127.0.0.1, one per camera: client i connects to the port
  // i mod ports.size(), so that the clients are spread over the cameras evenly.
  std::vector<std::uint16_t> ports;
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
  // Reads the clock drawn on every Kth frame of a client, K this, to tell how far the server's
  // clock moves from one frame to the next; 0 for none. Cheaper than ages read on every frame.
  int clockStepEvery = 0;
  // Connections each client makes one after another, each closed after its first frame; the run
  // ends when all are done. With 0, each client keeps one connection for the whole run.
  int connectionsInSequence = 0;
  Framing framing = Framing::HttpResponse;
  ReportFormat format = ReportFormat::Text;

  [[nodiscard]] bool Paced() const { return framesPerSecond > 0.0; }
  [[nodiscard]] std::uint16_t PortOf(std::size_t client) const {
    return ports[client % ports.size()];
  }
  [[nodiscard]] bool ReadsClocks() const { return measureAge || clockStepEvery > 0; }
  [[nodiscard]] int AgeEvery() const {
    if (ageEvery > 0) return ageEvery;
    return Paced() ? 1 : 16;
  }
};

// The ports of a list like "8082,8083,8090": each from 1 to 65535 in plain digits, at least one;
// nothing if the text is not such a list.
std::optional<std::vector<std::uint16_t>> ParsePortList(std::string_view text);

// The options, or the exit status to end with after --help or a usage error (CLI11 has printed
// the help or the error then).
std::variant<LoadOptions, int> ParseLoadOptions(int argc, char** argv);

}  // namespace zv::load
