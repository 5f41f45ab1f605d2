// Password floods against the real program: clients sending wrong passwords as fast as they are
// answered, from one network (127.0.0.2) or from a new network each time (127.0.x.y, all
// loopback on Linux), with bcrypt, SHA-512 and yescrypt users. Meanwhile a good client on
// 127.0.0.1 watches a 25 fps stream and logs in for snapshots. The program's memory must stay
// within its baseline and what the hashes the gate lets run need; the good client's figures are
// printed. The gate's own counts are read from a server run in the test's process under the
// same flood: never more hashes at once than processors, never more waiting than its queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/Credentials.h"
#include "auth/LoginGuard.h"
#include "net/Socket.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/AuthProgram.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/unit/auth/AuthorizationHeader.h"
#include "tests/unit/auth/HashTools.h"

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kSnapshotPath = "/s.jpg";
constexpr int kAttackers = 48;
constexpr int kAttemptsPerAttacker = 5000;
constexpr std::chrono::seconds kFloodTime{6};
// One attempt in this many sends its request and leaves without waiting for the answer.
constexpr int kLeaverEvery = 4;
// What one check needs at most: yescrypt's 16 MiB region, with room for the allocator's
// rounding and the hashing thread's own pages.
constexpr std::size_t kPerCheckKiB = 20 * 1024;
// Beyond the checks: the workers of the flood's connections (their stacks' touched pages, their
// request buffers) and the allocator's arenas, measured at under 20 MiB.
constexpr std::size_t kServingKiB = 40 * 1024;

enum class Sources { OneNetwork, ManyNetworks };

struct FloodCase {
  const char* name;
  HashTool tool;
  Sources sources;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

// Where the attempt numbered `n` comes from.
IpAddress SourceOf(Sources sources, int n) {
  if (sources == Sources::OneNetwork) return *IpAddress::Parse("127.0.0.2");
  const int x = 1 + (n / 250) % 250;
  const int y = 1 + n % 250;
  return *IpAddress::Parse("127.0." + std::to_string(x) + "." + std::to_string(y));
}

// One attempt: connect from `source`, send `request`, then read the answer to the close unless
// the attempt leaves at once. Returns the status, 0 for none.
int Attempt(const IpAddress& source, std::uint16_t port, const std::string& request, bool leave) {
  SysResult<FileDescriptor> socket = CreateTcpSocket();
  if (!socket.ok() || !Bind(socket.value, source, 0).ok() ||
      !Connect(socket.value, *IpAddress::Parse("127.0.0.1"), port).ok()) {
    return 0;
  }
  const SysResult<std::size_t> sent = Send(socket.value, request.data(), request.size());
  if (!sent.ok() || leave) return 0;
  std::string received;
  char buffer[1024];
  while (received.size() < 16384) {
    if (!WaitReadable(socket.value, milliseconds(kIoTimeout)).ok()) break;
    const SysResult<std::size_t> got = Receive(socket.value, buffer, sizeof buffer);
    if (!got.ok() || got.value == 0) break;
    received.append(buffer, got.value);
  }
  return ParseResponse(received).status;
}

struct FloodCounts {
  std::atomic<int> attempts{0};
  std::atomic<int> refused{0};
  std::atomic<int> busy{0};
  std::atomic<int> let{0};
  std::atomic<int> other{0};
};

// kAttackers threads sending wrong passwords to `port` until `end`, each attempt from the
// address `sources` gives it; half of them for a user of the file, half for an unknown one.
std::vector<std::thread> StartFlood(std::uint16_t port, Sources sources, Clock::time_point end,
                                    FloodCounts& counts) {
  std::vector<std::thread> attackers;
  attackers.reserve(kAttackers);
  for (int a = 0; a < kAttackers; ++a) {
    attackers.emplace_back([port, sources, end, &counts] {
      for (int i = 0; i < kAttemptsPerAttacker && Clock::now() < end; ++i) {
        const int n = counts.attempts++;
        const std::string user = n % 2 == 0 ? "user" : "nobody";
        const std::string request = RequestHead(
            "GET", kSnapshotPath,
            "Authorization: " + BasicAuthorization(user, "wrong" + std::to_string(n)) + "\r\n");
        const bool leave = n % kLeaverEvery == 0;
        const int status = Attempt(SourceOf(sources, n), port, request, leave);
        if (leave) continue;
        if (status == 401) {
          ++counts.refused;
        } else if (status == 503) {
          ++counts.busy;
        } else if (status == 200) {
          ++counts.let;
        } else {
          ++counts.other;
        }
      }
    });
  }
  return attackers;
}

// Stops the helpers of a run: a flag and a wait that ends early on it.
class StopSignal {
 public:
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  [[nodiscard]] bool Stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  // Waits `pace` between samples; false once stopped.
  bool Pace(milliseconds pace) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, pace, [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

class LoginFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(LoginFlood, MemoryAndHashesStayBoundedAndTheGoodClientIsServed) {
  const FloodCase& c = GetParam();
  const TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::string hash = MakeHash(c.tool, "right");
  ASSERT_FALSE(hash.empty());
  const std::filesystem::path users = directory.Path() / "users";
  ASSERT_TRUE(WritePrivateFile(users, "user:" + hash + "\n"));
  AuthProgram program(ZV_PROGRAM,
                      {"--auth-file", users.string(), "--snapshot", kSnapshotPath, "--fps", "25"});
  ASSERT_NE(program.Port(), 0);
  const std::uint16_t port = program.Port();
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
  const std::string good = "Authorization: " + BasicAuthorization("user", "right") + "\r\n";

  // The good client's stream, read from before the flood to after it.
  LoopbackClient viewer(port);
  ASSERT_TRUE(viewer.Connected());
  ASSERT_TRUE(viewer.SendAll(RequestHead("GET", "/", good)));
  std::string head;
  ASSERT_TRUE(ReadResponseHead(viewer, head));
  ASSERT_NE(head.find(" 200 "), std::string::npos) << head;
  ASSERT_EQ(Exchange(port, RequestHead("GET", kSnapshotPath, good)).status, 200);
  const std::size_t baselineKiB = StatusKiB(program.Pid(), "VmRSS");
  ASSERT_GT(baselineKiB, 0U);

  StopSignal stop;
  std::atomic<long long> frames{0};
  std::atomic<bool> streamBroke{false};
  std::atomic<long long> largestGapMs{0};
  std::thread reader([&] {
    StreamPart part;
    auto last = Clock::now();
    while (!stop.Stopped()) {
      if (!ReadPart(viewer, part)) {
        streamBroke = true;
        return;
      }
      const auto now = Clock::now();
      ++frames;
      const long long gap = std::chrono::duration_cast<milliseconds>(now - last).count();
      largestGapMs = std::max(largestGapMs.load(), gap);
      last = now;
    }
  });

  std::atomic<int> maxRunnable{0};
  std::thread sampler([&] {
    do {
      maxRunnable = std::max(maxRunnable.load(), RunnableThreadsOf(program.Pid()));
    } while (stop.Pace(milliseconds(10)));
  });

  // A good login with nothing else going on, for comparison.
  const auto aloneStart = Clock::now();
  ASSERT_EQ(Exchange(port, RequestHead("GET", kSnapshotPath, good)).status, 200);
  const long long aloneMs =
      std::chrono::duration_cast<milliseconds>(Clock::now() - aloneStart).count();

  FloodCounts counts;
  const auto floodStart = Clock::now();
  const long long framesBefore = frames.load();
  const auto floodEnd = floodStart + kFloodTime;
  std::vector<std::thread> attackers = StartFlood(port, c.sources, floodEnd, counts);

  // The good client logs in again and again while the flood lasts.
  std::vector<long long> loginMs;
  int goodAccepted = 0;
  int goodBusy = 0;
  int goodOther = 0;
  while (Clock::now() < floodEnd && loginMs.size() < 1000) {
    const auto start = Clock::now();
    const int status = Exchange(port, RequestHead("GET", kSnapshotPath, good)).status;
    loginMs.push_back(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
    if (status == 200) {
      ++goodAccepted;
    } else if (status == 503) {
      ++goodBusy;
    } else {
      ++goodOther;
    }
  }
  for (std::thread& attacker : attackers) attacker.join();
  const long long framesInFlood = frames.load() - framesBefore;
  const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
  stop.Stop();
  sampler.join();
  viewer.Reset();
  reader.join();

  const std::size_t peakKiB = StatusKiB(program.Pid(), "VmHWM");
  std::sort(loginMs.begin(), loginMs.end());
  const long long medianLogin = loginMs.empty() ? -1 : loginMs[loginMs.size() / 2];
  const long long slowestLogin = loginMs.empty() ? -1 : loginMs.back();
  std::printf(
      "%s: %d attempts (401 %d, 503 %d, left at once %d); memory baseline %zu KiB, peak %zu "
      "KiB (+%zu KiB; bound +%zu KiB); most threads ready to run %d; good "
      "stream %.1f fps, largest gap %lld ms; good logins %d accepted, %d busy, %d other, median "
      "%lld ms, slowest %lld ms (alone %lld ms)\n",
      c.name, counts.attempts.load(), counts.refused.load(), counts.busy.load(),
      (counts.attempts.load() + kLeaverEvery - 1) / kLeaverEvery, baselineKiB, peakKiB,
      peakKiB - std::min(peakKiB, baselineKiB), cores * kPerCheckKiB + kServingKiB,
      maxRunnable.load(), static_cast<double>(framesInFlood) / floodSeconds, largestGapMs.load(),
      goodAccepted, goodBusy, goodOther, medianLogin, slowestLogin, aloneMs);
  std::fflush(stdout);

  EXPECT_TRUE(program.Running());
  EXPECT_EQ(counts.let.load(), 0) << "a wrong password was let in";
  EXPECT_EQ(counts.other.load(), 0) << "answers other than 401 and 503";
  EXPECT_GT(counts.refused.load(), 0);
  EXPECT_LE(peakKiB, baselineKiB + cores * kPerCheckKiB + kServingKiB);
  EXPECT_FALSE(streamBroke.load());
  EXPECT_GT(framesInFlood, 0);
  EXPECT_EQ(goodOther, 0);
  EXPECT_GT(goodAccepted, 0);
  // From a network of its own the good client never waits behind a guesser's network.
  if (c.sources == Sources::OneNetwork) {
    EXPECT_EQ(goodBusy, 0);
  }
}

// The gate's own counts, from a server in the test's process under the flood from many
// networks, each of whose attempts reaches the gate.
TEST(LoginFloodGate, NeverMoreHashesAtOnceThanProcessorsNorMoreWaitingThanItsQueue) {
  for (const HashTool tool : {HashTool::OpensslSha512, HashTool::MkpasswdYescrypt}) {
    SCOPED_TRACE(ToolName(tool));
    const std::string hash = MakeHash(tool, "right");
    ASSERT_FALSE(hash.empty());
    Result<Credentials> credentials = Credentials::FromText("user:" + hash + "\n", "users");
    ASSERT_TRUE(credentials.ok()) << credentials.problem();
    const auto logins = std::make_shared<LoginGuard>(
        std::make_shared<const Credentials>(std::move(credentials.value())));
    StreamOptions options;
    options.http.snapshotPath = kSnapshotPath;
    options.http.logins = logins;
    RunningServer server(options);
    ASSERT_NE(server.Port(), 0);

    FloodCounts counts;
    const auto end = Clock::now() + kFloodTime;
    std::vector<std::thread> attackers =
        StartFlood(server.Port(), Sources::ManyNetworks, end, counts);
    std::size_t mostWaiting = 0;
    StopSignal never;
    while (Clock::now() < end && never.Pace(milliseconds(2))) {
      mostWaiting = std::max(mostWaiting, logins->ChecksWaiting());
    }
    for (std::thread& attacker : attackers) attacker.join();
    const HashGate& gate = logins->Gate();
    EXPECT_TRUE(WaitUntil([&] { return gate.Running() == 0 && gate.Waiting() == 0; }));
    std::printf(
        "%s from many networks, in process: %d attempts (401 %d, 503 %d); most hashes "
        "at once %u (bound %u), most checks waiting %zu (queue %zu)\n",
        std::string(ToolName(tool)).c_str(), counts.attempts.load(), counts.refused.load(),
        counts.busy.load(), gate.MostRunning(), gate.Concurrency(), mostWaiting,
        gate.QueueLength());
    std::fflush(stdout);
    EXPECT_EQ(counts.let.load(), 0);
    EXPECT_LE(gate.MostRunning(), gate.Concurrency());
    // The flood did fill the gate, or the bound above proves nothing.
    EXPECT_EQ(gate.MostRunning(), gate.Concurrency());
    EXPECT_LE(mostWaiting, gate.QueueLength());
    EXPECT_GT(mostWaiting, 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hashes, LoginFlood,
    ::testing::Values(
        FloodCase{"BcryptFromOneNetwork", HashTool::HtpasswdBcrypt, Sources::OneNetwork},
        FloodCase{"Sha512FromOneNetwork", HashTool::OpensslSha512, Sources::OneNetwork},
        FloodCase{"YescryptFromOneNetwork", HashTool::MkpasswdYescrypt, Sources::OneNetwork},
        FloodCase{"BcryptFromManyNetworks", HashTool::HtpasswdBcrypt, Sources::ManyNetworks},
        FloodCase{"Sha512FromManyNetworks", HashTool::OpensslSha512, Sources::ManyNetworks},
        FloodCase{"YescryptFromManyNetworks", HashTool::MkpasswdYescrypt, Sources::ManyNetworks}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zv::test
