// A real Prometheus server scrapes the real program's metrics every second, and its query API
// gives back the connections the test made. Prometheus runs as a child with a configuration and
// a storage of its own in a temporary directory, on a port found free by binding port 0.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "net/IpAddress.h"
#include "net/Socket.h"
#include "testing/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/system/http/HttpExchange.h"
#include "tests/system/interop/TempDirectory.h"
#include "tests/system/observe/ObservedProgram.h"

namespace zv::test {
namespace {

constexpr int kClients = 2;

// A loopback port that nothing listens on: bound to port 0 to have the system choose it, then
// let go. Prometheus takes no port 0 of its own.
std::uint16_t FreePort() {
  SysResult<FileDescriptor> socket = CreateTcpSocket();
  if (!socket.ok()) return 0;
  if (!Bind(socket.value, *IpAddress::Parse("127.0.0.1"), 0).ok()) return 0;
  const SysResult<std::uint16_t> port = LocalPort(socket.value);
  return port.ok() ? port.value : 0;
}

// The value of the first sample of an instant query's answer, e.g. "2" from
// {"status":"success","data":{"resultType":"vector","result":[{"metric":{...},"value":[1.5,"2"]}]}}
std::optional<std::string> QueryValue(std::uint16_t port, const std::string& query) {
  const HttpResponse response =
      Exchange(port, RequestHead("GET", "/api/v1/query?query=" + query, "Connection: close\r\n"),
               std::chrono::seconds(5));
  if (response.status != 200) return std::nullopt;
  const std::size_t value = response.body.find("\"value\":[");
  if (value == std::string::npos) return std::nullopt;
  const std::size_t open = response.body.find(",\"", value);
  const std::size_t close = response.body.find("\"]", value);
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  return response.body.substr(open + 2, close - open - 2);
}

TEST(PrometheusScrape, QueryGivesBackTheConnectionsMade) {
  ObservedProgram program(ZV_PROGRAM, {"--metrics-port", "0"},
                          ObservedProgram::MetricsLine::Expected);
  ASSERT_NE(program.MetricsPort(), 0);
  for (int i = 0; i < kClients; ++i) {
    LoopbackClient client(program.Port());
    std::string head;
    ASSERT_TRUE(ReadResponseHead(client, head));
    StreamPart part;
    ASSERT_TRUE(ReadPart(client, part));
  }

  TempDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  const std::filesystem::path config = directory.Path() / "prometheus.yml";
  std::ofstream(config) << "global:\n"
                           "  scrape_interval: 1s\n"
                           "  evaluation_interval: 1s\n"
                           "scrape_configs:\n"
                           "  - job_name: zembroview\n"
                           "    static_configs:\n"
                           "      - targets: ['127.0.0.1:"
                        << program.MetricsPort() << "']\n";
  const std::uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  ChildProcess prometheus(
      ChildProcess::Setup{.argv = {"prometheus", "--config.file=" + config.string(),
                                   "--storage.tsdb.path=" + (directory.Path() / "data").string(),
                                   "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                          .output = ChildProcess::Stream::Collect,
                          .errors = ChildProcess::Stream::Collect});
  ASSERT_TRUE(prometheus.Started()) << "prometheus is not installed";

  // Prometheus starts, scrapes within a second or two, and answers the query with the value.
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  std::optional<std::string> value;
  for (int look = 0; look < 1000 && std::chrono::steady_clock::now() < deadline; ++look) {
    value = QueryValue(port, "zembroview_connections_total");
    if (value == std::to_string(kClients) || !prometheus.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_EQ(value, std::to_string(kClients)) << prometheus.CollectedErrors();
  std::printf("Prometheus gave back the count after %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(QueryValue(port, "up%7Bjob%3D%22zembroview%22%7D"), "1");
}

}  // namespace
}  // namespace zv::test
