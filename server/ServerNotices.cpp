/*
 * Turns the listener's shortages, reboots and refusals into single lines of text. The three notice
 * functions only build and return a string and keep no state; the caller counts and throttles, and
 * passes the result in `times`. The program's name and the line end are added only on writing.
 */
#include "server/ServerNotices.h"

#include <cerrno>
#include <cstdio>

namespace zv {
namespace {

// A value outside these four keeps its number: 1 gives "error 1".
std::string ErrorName(int error) {
  switch (error) {
    case EMFILE:
      return "EMFILE";
    case ENFILE:
      return "ENFILE";
    case EAGAIN:
      return "EAGAIN";
    case ENOMEM:
      return "ENOMEM";
    default:
      return "error " + std::to_string(error);
  }
}

// " (3 times since the last line)" when a line tells of more than one.
std::string Times(std::int64_t times) {
  if (times <= 1) return {};
  return " (" + std::to_string(times) + " times since the last line)";
}

}  // namespace

std::string ShortageNotice(Shortage shortage, int error, std::size_t openConnections,
                           std::int64_t times) {
  std::string line;
  std::string remedy;
  switch (shortage) {
    case Shortage::Descriptors:
      line = "out of file descriptors";
      // ENFILE is the whole system's table, which no limit of the process raises.
      remedy = error == ENFILE ? "raise the system's limit (sysctl fs.file-max)"
                               : "raise the limit (ulimit -n, or LimitNOFILE= for the service)";
      break;
    case Shortage::Threads:
      line = "out of threads";
      remedy = "raise the limit (ulimit -u, or TasksMax= for the service)";
      break;
  }
  line += " (" + ErrorName(error) + ") with " + std::to_string(openConnections) +
          " connections open" + Times(times) + "; " + remedy;
  // Without a descriptor the accept itself failed, so the client is still queued; without a thread
  // it had already been accepted.
  if (shortage == Shortage::Descriptors) {
    line += "; new clients wait until others leave";
  } else {
    line += "; the new client was closed";
  }
  return line;
}

// `down` is the planned length, since the caller reports before it waits.
std::string RebootNotice(std::uint16_t port, std::chrono::milliseconds down,
                         std::size_t connectionsReset) {
  return "reboot fault: port " + std::to_string(port) + " closed for " +
         std::to_string(down.count()) + " ms, " + std::to_string(connectionsReset) +
         (connectionsReset == 1 ? " connection" : " connections") + " reset";
}

std::string RefusalNotice(Refusal reason, std::size_t limit, std::int64_t times) {
  const std::string option =
      reason == Refusal::MaxClients ? "--max-clients" : "--max-clients-per-address";
  // Limit 8 gives "over --max-clients 8"; with 5 times, "refused 5 connections over --max-clients
  // 8 since the last line".
  if (times <= 1) return "refused a connection over " + option + " " + std::to_string(limit);
  return "refused " + std::to_string(times) + " connections over " + option + " " +
         std::to_string(limit) + " since the last line";
}

void WriteNoticeLine(const std::string& line) {
  // Joined first because stdio locks the stream for one call only, so separate calls could let
  // another thread's text in between.
  const std::string whole = "zembroview: " + line + "\n";
  std::fputs(whole.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace zv
