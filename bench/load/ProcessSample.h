// The processor time and resident memory of another process, read from /proc, and the
// processor time of this one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace zv::load {

struct ProcessSample {
  double cpuSeconds = 0.0;  // user plus system time of all its threads so far
  std::int64_t residentKiB = 0;
};

// Nullopt if the process is gone or /proc cannot be read.
std::optional<ProcessSample> SampleProcess(pid_t pid);

// The user plus system time of all of this process's threads so far, in seconds.
double CpuSecondsOfThisProcess();

}  // namespace zv::load
