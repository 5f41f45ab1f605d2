// The lines the listener writes on standard error about running out and refusing clients,
// without the program's name in front. Pure text, so that each is checked as written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/ServerEvents.h"

namespace zv {

// What the process ran out of: descriptors, when an accept fails with EMFILE or ENFILE; threads,
// when a worker's thread cannot be made.
enum class Shortage { Descriptors, Threads };

// Says what ran out (with the system's error name), how many connections were open, how often
// it happened since the last line, and what to raise.
std::string ShortageNotice(Shortage shortage, int error, std::size_t openConnections,
                           std::int64_t times);

// Says that `times` connections were refused for `reason` (the first alone, or all those since
// the last line), and the option and its value that refused them.
std::string RefusalNotice(Refusal reason, std::size_t limit, std::int64_t times);

// Says that the camera on `port` went down for a reboot fault, for how long, and how many
// connections it reset.
std::string RebootNotice(std::uint16_t port, std::chrono::milliseconds down,
                         std::size_t connectionsReset);

// Writes `line` on standard error after "zembroview: ", as one write, so that the lines of
// several threads do not mix.
void WriteNoticeLine(const std::string& line);

}  // namespace zv
