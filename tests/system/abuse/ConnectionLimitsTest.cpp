// The real program under connection limits and with too few descriptors or threads: clients
// over a limit are refused at once (closed without a byte, or answered 503 when requests are
// read) and the next client is served once one leaves; a process out of descriptors or threads
// says so once on standard error and serves again when clients leave. The program runs on an
// ephemeral port of 127.0.0.1; clients connect from 127.0.0.1 or 127.0.0.2, both loopback.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/load/Gauges.h"

namespace zv::test {
namespace {

constexpr std::chrono::seconds kStartTimeout{20};
constexpr const char* kSnapshot = "/s.jpg";

// The program beside the test, its address line read and its standard error collected.
class LimitedProgram {
 public:
  // `prefix` runs the program (prlimit, setpriv); `options` follow --headless --port 0 --listen.
  LimitedProgram(const std::vector<std::string>& prefix, const std::string& program,
                 const std::vector<std::string>& options) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {program, "--headless", "--port", "0", "--listen", "127.0.0.1"});
    argv.insert(argv.end(), options.begin(), options.end());
    process_ = std::make_unique<ChildProcess>(
        ChildProcess::Setup{.argv = argv,
                            .output = ChildProcess::Stream::Pipe,
                            .errors = ChildProcess::Stream::Collect});
    if (!process_->Started()) return;
    const std::optional<std::string> line = process_->ReadLine(kStartTimeout);
    if (!line || line->rfind(':') == std::string::npos) return;
    port_ = static_cast<std::uint16_t>(std::stoul(line->substr(line->rfind(':') + 1)));
  }
  [[nodiscard]] std::uint16_t Port() const { return port_; }
  [[nodiscard]] bool Running() { return process_->Running(); }
  [[nodiscard]] std::string Errors() const { return process_->CollectedErrors(); }
  // Ends it as the system's stop request does; its exit status.
  std::optional<int> Stop() { return process_->Stop(SIGTERM, kIoTimeout); }
  [[nodiscard]] pid_t Pid() const { return process_->Pid(); }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::uint16_t port_ = 0;
};

// The lines of `text` that contain `part`.
std::size_t LinesWith(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    if (text.substr(begin, end - begin).find(part) != std::string::npos) ++count;
    begin = end + 1;
  }
  return count;
}

// A client from `source`, a loopback address, to 127.0.0.1:`port`.
class Client {
 public:
  Client(const char* source, std::uint16_t port) {
    SysResult<FileDescriptor> created = CreateTcpSocket();
    if (!created.ok()) return;
    if (!Bind(created.value, *IpAddress::Parse(source), 0).ok()) return;
    if (!Connect(created.value, *IpAddress::Parse("127.0.0.1"), port).ok()) return;
    socket_ = std::move(created.value);
  }
  [[nodiscard]] bool Connected() const { return socket_.Valid(); }

  bool Send(std::string_view bytes) {
    return ::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // What arrives within `timeout` until the server closes; `closed` says whether it did.
  std::string Read(std::size_t limitBytes, bool& closed,
                   std::chrono::milliseconds timeout = kIoTimeout) {
    std::string out;
    closed = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[16384];
    while (out.size() < limitBytes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !WaitReadable(socket_, left).ok()) break;
      const ssize_t got = ::recv(socket_.Get(), chunk, sizeof chunk, 0);
      if (got <= 0) {
        closed = true;
        break;
      }
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
  }
  // Whether a stream's response head comes (the server serves this client).
  bool Served() {
    bool closed = false;
    const std::string head = Read(16, closed);
    return head.starts_with("HTTP/1.1 200 OK");
  }
  // Leaves with a reset, so that the server's next send fails at once.
  void Leave() {
    const linger abortive{1, 0};
    ::setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket_.Reset();
  }

 private:
  FileDescriptor socket_;
};

// Opens a client and, when the program reads requests, asks for the stream.
std::unique_ptr<Client> Open(const char* source, std::uint16_t port, bool readsRequests) {
  auto client = std::make_unique<Client>(source, port);
  if (client->Connected() && readsRequests) client->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  return client;
}

// Makes `client` leave, and waits until its worker's thread has ended, which gives its place
// back.
bool LeaveAndWaitForTheWorkerToEnd(std::unique_ptr<Client>& client, pid_t pid) {
  const std::size_t before = ThreadIdsOf(pid).size();
  client->Leave();
  client.reset();
  return WaitUntil([&] { return ThreadIdsOf(pid).size() < before; });
}

// Tries new clients until one is served, each refused one closed; false if none is within
// kIoTimeout or 1000 attempts. The place is given back as the worker's thread ends, so an
// attempt made at that moment may still be refused.
bool ANewClientIsServed(const char* source, std::uint16_t port, bool readsRequests) {
  const auto deadline = std::chrono::steady_clock::now() + kIoTimeout;
  for (int attempt = 0; attempt < 1000 && std::chrono::steady_clock::now() < deadline; ++attempt) {
    auto client = Open(source, port, readsRequests);
    if (client->Connected() && client->Served()) return true;
  }
  return false;
}

struct LimitCase {
  const char* name;
  std::vector<std::string> options;
  bool readsRequests;
  // What the client over the limit gets before the close.
  std::string refusal;
};

TEST(ConnectionLimits, TheClientOverMaxClientsIsRefusedAtOnceAndTheNextServedAfterOneLeaves) {
  constexpr int kLimit = 3;
  const LimitCase cases[] = {
      {"without request reading", {}, false, ""},
      {"with --snapshot",
       {"--snapshot", kSnapshot},
       true,
       "HTTP/1.1 503 Service Unavailable\r\nServer: Zembrox (Win32) Orbenta\r\n"
       "Retry-After: 5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--max-clients", std::to_string(kLimit)});
    LimitedProgram program({}, ZV_PROGRAM, options);
    ASSERT_NE(program.Port(), 0);
    std::vector<std::unique_ptr<Client>> served;
    for (int i = 0; i < kLimit; ++i) {
      served.push_back(Open("127.0.0.1", program.Port(), c.readsRequests));
      ASSERT_TRUE(served.back()->Served()) << "client " << i;
    }
    // Over the limit: no request is sent, and the answer comes all the same, then the close.
    Client over("127.0.0.1", program.Port());
    ASSERT_TRUE(over.Connected());
    bool closed = false;
    EXPECT_EQ(over.Read(4096, closed), c.refusal);
    EXPECT_TRUE(closed);

    EXPECT_TRUE(LeaveAndWaitForTheWorkerToEnd(served.front(), program.Pid()));
    EXPECT_TRUE(ANewClientIsServed("127.0.0.1", program.Port(), c.readsRequests));

    EXPECT_TRUE(program.Running());
    const std::optional<int> status = program.Stop();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(ExitCode(*status), 0);
    const std::string errors = program.Errors();
    EXPECT_EQ(LinesWith(errors, "zembroview: refused a connection over --max-clients 3"), 1u)
        << errors;
    EXPECT_EQ(LinesWith(errors, "out of"), 0u) << errors;
  }
}

TEST(ConnectionLimits, PerAddressLimitRefusesTheThirdFromOneAddressWhileAnotherIsServed) {
  LimitedProgram program({}, ZV_PROGRAM, {"--max-clients-per-address", "2"});
  ASSERT_NE(program.Port(), 0);
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(Open("127.0.0.1", program.Port(), false));
    ASSERT_TRUE(clients.back()->Served()) << "client " << i;
  }
  Client third("127.0.0.1", program.Port());
  ASSERT_TRUE(third.Connected());
  bool closed = false;
  EXPECT_EQ(third.Read(4096, closed), "");
  EXPECT_TRUE(closed);
  // Another address has places of its own.
  for (int i = 0; i < 2; ++i) {
    clients.push_back(Open("127.0.0.2", program.Port(), false));
    EXPECT_TRUE(clients.back()->Served()) << "client " << i << " from 127.0.0.2";
  }
  EXPECT_TRUE(LeaveAndWaitForTheWorkerToEnd(clients.front(), program.Pid()));
  EXPECT_TRUE(ANewClientIsServed("127.0.0.1", program.Port(), false));
  ASSERT_TRUE(program.Stop().has_value());
  const std::string errors = program.Errors();
  EXPECT_EQ(LinesWith(errors, "refused a connection over --max-clients-per-address 2"), 1u)
      << errors;
}

// Connects clients until the program stops serving them or `most` are open; the clients served
// and those that are not.
struct Crowd {
  std::vector<std::unique_ptr<Client>> served;
  std::vector<std::unique_ptr<Client>> notServed;
};

// How long a client over what the program can take is given to be served before it counts as
// not served: ample for a program that has a descriptor and a thread for it.
constexpr std::chrono::milliseconds kServeWait{2000};

Crowd FillUntilRefused(std::uint16_t port, int most, int extra) {
  Crowd crowd;
  for (int i = 0; i < most; ++i) {
    auto client = std::make_unique<Client>("127.0.0.1", port);
    if (!client->Connected()) break;
    bool closed = false;
    const std::string head = client->Read(16, closed, kServeWait);
    if (head.starts_with("HTTP/1.1 200 OK")) {
      crowd.served.push_back(std::move(client));
      continue;
    }
    crowd.notServed.push_back(std::move(client));
    if (static_cast<int>(crowd.notServed.size()) > extra) break;
  }
  return crowd;
}

// The line about running out, said at least once and at most once a minute since `start`, with
// the limit to raise.
void ExpectSaidOnceAMinute(const std::string& errors, std::chrono::steady_clock::time_point start,
                           const std::string& line, const std::string& advice) {
  const auto minutes =
      std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start);
  const std::size_t lines = LinesWith(errors, line);
  EXPECT_GE(lines, 1u) << errors;
  EXPECT_LE(lines, 1u + static_cast<std::size_t>(minutes.count())) << errors;
  EXPECT_NE(errors.find(advice), std::string::npos) << errors;
}

TEST(RunningOut, OutOfDescriptorsIsSaidOnceAndServingResumesWhenClientsLeave) {
  LimitedProgram program({"prlimit", "--nofile=64:64", "--"}, ZV_PROGRAM, {});
  ASSERT_NE(program.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  // A few clients past the limit, each waiting in the backlog, each attempt of the listener a
  // failed accept.
  Crowd crowd = FillUntilRefused(program.Port(), 80, 4);
  ASSERT_FALSE(crowd.served.empty());
  ASSERT_FALSE(crowd.notServed.empty()) << "never ran out at 64 descriptors";
  ASSERT_TRUE(WaitUntil([&] { return LinesWith(program.Errors(), "out of file descriptors") > 0; }))
      << program.Errors();
  const std::string whileOut = program.Errors();
  std::printf("%zu served at 64 descriptors; the line: %s", crowd.served.size(), whileOut.c_str());

  for (auto& client : crowd.served) client->Leave();
  // The clients that waited in the backlog are served now.
  for (std::size_t i = 0; i < crowd.notServed.size(); ++i) {
    EXPECT_TRUE(crowd.notServed[i]->Served()) << "waiting client " << i;
  }
  EXPECT_TRUE(ANewClientIsServed("127.0.0.1", program.Port(), false));
  EXPECT_TRUE(program.Running());
  ASSERT_TRUE(program.Stop().has_value());
  const std::string errors = program.Errors();
  // One line a minute at most, however many accepts failed.
  ExpectSaidOnceAMinute(errors, start, "zembroview: out of file descriptors (EMFILE)",
                        "raise the limit (ulimit -n, or LimitNOFILE= for the service)");
  EXPECT_EQ(LinesWith(errors, "accept error"), 0u) << errors;
}

// The thread limit binds only a user other than root, and is counted over all of that user's
// processes. So the program runs as a user of its own, a number that names no account and that
// no process on the machine runs as (another test's program run as nobody would eat into the
// limit), from a copy that every user may read and run.
constexpr unsigned kSoloUserId = 59317;

bool AnyProcessRunsAs(unsigned userId) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("Uid:")) continue;
      // "Uid:" then the real, effective, saved and file-system user IDs, the real one first.
      char* end = nullptr;
      const unsigned long real = std::strtoul(line.c_str() + 4, &end, 10);
      if (end != line.c_str() + 4 && real == userId) return true;
      break;
    }
  }
  return false;
}

TEST(RunningOut, OutOfThreadsIsSaidOnceAndServingResumesWhenClientsLeave) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  if (AnyProcessRunsAs(kSoloUserId)) GTEST_SKIP() << "a process runs as user " << kSoloUserId;
  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path copy = directory.Path() / "zembroview";
  std::filesystem::copy_file(ZV_PROGRAM, copy);
  ASSERT_EQ(::chmod(directory.Path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);

  // The main thread, the listener, and a few workers.
  constexpr int kThreadLimit = 12;
  LimitedProgram program(
      {"prlimit", "--nproc=" + std::to_string(kThreadLimit) + ":" + std::to_string(kThreadLimit),
       "--", "setpriv", "--reuid=" + std::to_string(kSoloUserId),
       "--regid=" + std::to_string(kSoloUserId), "--clear-groups", "--"},
      copy.string(), {});
  ASSERT_NE(program.Port(), 0) << program.Errors();
  const auto start = std::chrono::steady_clock::now();
  Crowd crowd = FillUntilRefused(program.Port(), 3 * kThreadLimit, 3);
  ASSERT_FALSE(crowd.served.empty());
  ASSERT_FALSE(crowd.notServed.empty()) << "never ran out at " << kThreadLimit << " threads";
  // Each client without a thread is closed at once, without a byte.
  for (auto& client : crowd.notServed) {
    bool closed = false;
    EXPECT_EQ(client->Read(16, closed), "");
    EXPECT_TRUE(closed);
  }
  ASSERT_TRUE(WaitUntil([&] { return LinesWith(program.Errors(), "out of threads") > 0; }))
      << program.Errors();
  std::printf("%zu served under a limit of %d threads; the line: %s", crowd.served.size(),
              kThreadLimit, program.Errors().c_str());

  for (auto& client : crowd.served) client->Leave();
  EXPECT_TRUE(ANewClientIsServed("127.0.0.1", program.Port(), false));
  EXPECT_TRUE(program.Running());
  ASSERT_TRUE(program.Stop().has_value());
  ExpectSaidOnceAMinute(program.Errors(), start, "zembroview: out of threads (EAGAIN)",
                        "raise the limit (ulimit -u, or TasksMax= for the service)");
}

}  // namespace
}  // namespace zv::test
