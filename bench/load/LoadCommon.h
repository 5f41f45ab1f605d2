// What the load clients (zv_load, zv_rtsp_load) share beyond their reports: the options that say
// how the server makes its frames, and the descriptor limit a run of many connections needs.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

#include "encoder/FrameFormat.h"

namespace zv::load {

// Adds --size (into `frameSize`, which the caller parses once CLI11 has checked it) and
// --quality (into `format`). `use` says what the client does with them, for --help: "where the
// clock is read".
void AddFrameFormatOptions(CLI::App& app, std::string& frameSize, FrameFormat& format,
                           std::string_view use);

// Each connection holds a descriptor, and a run may have thousands: the soft limit goes up to
// the hard one, which the system lets any process do. Where it cannot, the connections beyond
// the limit fail and say why.
void RaiseDescriptorLimit();

}  // namespace zv::load
