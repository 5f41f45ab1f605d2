#include "tests/system/load/Gauges.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#if defined(ZV_LOAD_SANITIZED)
// The sanitizer runtimes' count of live heap bytes, from their allocator interface, whose
// header GCC does not ship.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace zv::test {
namespace {

// Calls `visit` with the name of every entry of a /proc directory but "." and "..".
void ForEachEntry(const std::string& directory, const std::function<void(const char*)>& visit) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  // readdir_r is deprecated: readdir is safe on a stream that no other thread uses.
  // cppcheck-suppress readdirCalled
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') visit(entry->d_name);
  }
  ::closedir(dir);
}

std::string ProcessDirectory(pid_t pid) { return "/proc/" + std::to_string(pid); }

// utime plus stime of a /proc stat file.
std::chrono::milliseconds CpuTimeFromStat(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) return {};
  // The command name, second field, is in parentheses and may hold spaces: the fields are
  // counted from the last closing parenthesis, after which the state is the third field.
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  // utime and stime are fields 14 and 15, so 11 fields come between the name and them.
  for (int i = 0; i < 11 && (fields >> field); ++i) {
  }
  long long userTicks = 0;
  long long systemTicks = 0;
  if (!(fields >> userTicks >> systemTicks)) return {};
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (ticksPerSecond <= 0) return {};
  return std::chrono::milliseconds((userTicks + systemTicks) * 1000 / ticksPerSecond);
}

}  // namespace

std::size_t ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  std::size_t sizePages = 0;
  std::size_t residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) return 0;
  return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

std::size_t LiveHeapKiB() {
#if defined(ZV_LOAD_SANITIZED)
  return __sanitizer_get_current_allocated_bytes() / 1024;
#else
  // Blocks in the arenas plus those mapped on their own.
  const struct mallinfo2 info = ::mallinfo2();
  return (info.uordblks + info.hblkhd) / 1024;
#endif
}

std::size_t CheckedMemoryKiB() {
#if defined(ZV_LOAD_SANITIZED)
  return LiveHeapKiB();
#else
  return ResidentKiB();
#endif
}

const char* CheckedMemoryName() {
#if defined(ZV_LOAD_SANITIZED)
  return "live heap";
#else
  return "resident memory";
#endif
}

std::size_t OpenDescriptorsOf(pid_t pid) {
  std::size_t count = 0;
  ForEachEntry(ProcessDirectory(pid) + "/fd", [&](const char*) { ++count; });
  return count;
}

std::set<pid_t> ThreadIdsOf(pid_t pid) {
  std::set<pid_t> ids;
  ForEachEntry(ProcessDirectory(pid) + "/task",
               [&](const char* name) { ids.insert(static_cast<pid_t>(std::stol(name))); });
  return ids;
}

std::chrono::milliseconds ThreadCpuTimeOf(pid_t pid, pid_t tid) {
  return CpuTimeFromStat(ProcessDirectory(pid) + "/task/" + std::to_string(tid) + "/stat");
}

}  // namespace zv::test
