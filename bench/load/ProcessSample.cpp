#include "bench/load/ProcessSample.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zv::load {
namespace {

std::string ProcessFile(pid_t pid, const char* name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

// utime plus stime of /proc/PID/stat, in seconds.
std::optional<double> CpuSecondsOf(pid_t pid) {
  std::ifstream file(ProcessFile(pid, "stat"));
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name, second field, is in parentheses and may hold spaces: the fields are
  // counted from the last closing parenthesis, after which the state is the third field.
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  // utime and stime are fields 14 and 15, so 11 fields come between the name and them.
  for (int i = 0; i < 11 && (fields >> field); ++i) {
  }
  long long userTicks = 0;
  long long systemTicks = 0;
  if (!(fields >> userTicks >> systemTicks)) return std::nullopt;
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) return std::nullopt;
  return static_cast<double>(userTicks + systemTicks) / static_cast<double>(ticksPerSecond);
}

// VmRSS of /proc/PID/status, which it states in kB (KiB).
std::optional<std::int64_t> ResidentKiBOf(pid_t pid) {
  std::ifstream file(ProcessFile(pid, "status"));
  std::string line;
  while (std::getline(file, line)) {
    if (!line.starts_with("VmRSS:")) continue;
    std::istringstream value(line.substr(6));
    std::int64_t kib = 0;
    if (value >> kib) return kib;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessSample> SampleProcess(pid_t pid) {
  const auto cpu = CpuSecondsOf(pid);
  const auto resident = ResidentKiBOf(pid);
  if (!cpu || !resident) return std::nullopt;
  return ProcessSample{*cpu, *resident};
}

double CpuSecondsOfThisProcess() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace zv::load
