// Gauges of a process beyond those of tests/support: memory, the descriptors of another
// process, and the threads of a process with their processor time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <set>

namespace zv::test {

// Resident memory of this process in KiB, from /proc/self/statm; 0 if it cannot be read.
std::size_t ResidentKiB();

// The heap blocks this process has allocated and not freed, in KiB, as its allocator counts
// them: glibc's, or the sanitizers' in those builds.
std::size_t LiveHeapKiB();

// What the tests that want memory to stay flat compare: resident memory, except in the
// sanitizer builds, where it is the live heap, because their allocators hold freed blocks back
// (AddressSanitizer's quarantine keeps up to 256 MiB) and resident memory grows without a leak.
std::size_t CheckedMemoryKiB();
const char* CheckedMemoryName();

// Open descriptors of process `pid`, from /proc; 0 if it cannot be read.
std::size_t OpenDescriptorsOf(pid_t pid);

// The thread ids of process `pid`, from /proc.
std::set<pid_t> ThreadIdsOf(pid_t pid);

// Processor time used so far by thread `tid` of process `pid`; zero if it cannot be read.
std::chrono::milliseconds ThreadCpuTimeOf(pid_t pid, pid_t tid);

}  // namespace zv::test
