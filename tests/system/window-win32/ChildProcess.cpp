/*
 * Starts a program with its output and error streams redirected into pipes, and lets a test wait
 * for a line, read the error text or wait for the exit code. The pipes are emptied on demand,
 * without a reader thread, into buffers that outlive the single call. If the start fails, the
 * process handle stays invalid, and the other methods check for that before they touch the process
 * or its pipes.
 */
#include "tests/system/window-win32/ChildProcess.h"

#include "tests/system/window-win32/Polling.h"

namespace zv::test {
namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds a space, a tab or a
// quote, with the backslashes before a quote (and before the closing one) doubled.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument is quoted too, since without quotes it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote. One backslash and a quote become three
    // backslashes and the quote: two for the backslash, one to escape the quote. Before any other
    // character the count stays as it was.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// A pipe whose write end the child inherits and whose read end stays with the test.
bool MakePipe(KernelHandle& readEnd, KernelHandle& writeEnd) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (!::CreatePipe(&reading, &writing, &inheritable, 0)) return false;
  readEnd = KernelHandle(reading);
  writeEnd = KernelHandle(writing);
  // Both ends are created inheritable, so the read end has to be taken out again before the child
  // starts.
  return ::SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                           const std::wstring& folder) {
  KernelHandle outWrite;
  KernelHandle errWrite;
  if (!MakePipe(out_.pipe, outWrite) || !MakePipe(err_.pipe, errWrite)) return;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // Standard input is the null device, so a child that reads it meets the end of input at once
  // instead of waiting.
  const KernelHandle nothing =
      OwnHandle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, OPEN_EXISTING, 0, nullptr));

  std::wstring commandLine = Quoted(program);
  for (const std::wstring& argument : arguments) commandLine += L" " + Quoted(argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.Get();
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = errWrite.Get();
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, hence the modifiable buffer. Handle
  // inheritance is on because the child needs the three standard handles.
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    return;
  }
  ::CloseHandle(started.hThread);
  process_ = KernelHandle(started.hProcess);
  id_ = started.dwProcessId;
  // The write ends are the child's now; once it ends, reading finds the pipes closed.
}

ChildProcess::~ChildProcess() {
  if (!process_.Valid()) return;
  // Termination is only requested here and completes later, which is why a bounded wait follows.
  if (Running()) ::TerminateProcess(process_.Get(), 1);
  ::WaitForSingleObject(process_.Get(), 10000);
}

void ChildProcess::Drain(Output& output) {
  while (!output.ended) {
    DWORD available = 0;
    // ReadFile would block on an empty pipe, so the number of waiting bytes is asked for first and
    // just that many are read.
    if (!::PeekNamedPipe(output.pipe.Get(), nullptr, 0, nullptr, &available, nullptr)) {
      // Every write end is closed: nothing more will come.
      output.ended = true;
      break;
    }
    if (available == 0) break;
    std::string bytes(available, '\0');
    DWORD read = 0;
    if (!::ReadFile(output.pipe.Get(), bytes.data(), available, &read, nullptr)) {
      output.ended = true;
      break;
    }
    output.pending.append(bytes.data(), read);
  }
}

// Lines are taken from the buffer in order, and those before the wanted one are dropped for good;
// those after it stay for the next call. A last line without a newline is never offered. The wait
// also ends early once the pipe is closed.
std::optional<std::string> ChildProcess::WaitForLine(
    const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds timeout) {
  if (!process_.Valid()) return std::nullopt;
  std::optional<std::string> found;
  WaitUntil(
      [&] {
        Drain(out_);
        while (!found) {
          const std::size_t end = out_.pending.find('\n');
          if (end == std::string::npos) break;
          std::string line = out_.pending.substr(0, end);
          out_.pending.erase(0, end + 1);
          if (line.ends_with('\r')) line.pop_back();
          if (wanted(line)) found = std::move(line);
        }
        return found.has_value() || out_.ended;
      },
      timeout);
  return found;
}

// Nothing is removed from the buffer, so each call returns the whole error text received up to
// then.
std::string ChildProcess::ErrorOutput() {
  if (process_.Valid()) Drain(err_);
  return err_.pending;
}

bool ChildProcess::Running() const {
  // A wait of zero length only asks for the state: a timeout means that the process has not ended.
  return process_.Valid() && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (!process_.Valid() ||
      ::WaitForSingleObject(process_.Get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  // The code is fetched only after the wait has succeeded, because a process that still runs
  // reports a placeholder code.
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.Get(), &code)) return std::nullopt;
  return code;
}

}  // namespace zv::test
