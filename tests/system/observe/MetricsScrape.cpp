/*
 * Fetches the metrics over HTTP, splits the body into samples and lets promtool judge the raw
 * text. WaitForScrape polls through ScrapeMetrics, so a failed scrape counts as one not yet
 * satisfying the caller and is tried again. Each scrape keeps its body beside the parsed map,
 * because promtool needs the comment lines that parsing drops.
 */
#include "tests/system/observe/MetricsScrape.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "testing/ChildProcess.h"
#include "tests/system/http/HttpExchange.h"

namespace zv::test {

std::optional<double> Scrape::Value(const std::string& sample) const {
  const auto found = samples.find(sample);
  if (found == samples.end()) return std::nullopt;
  return found->second;
}

std::optional<Scrape> ScrapeMetrics(std::uint16_t port) {
  const HttpResponse response = Exchange(port, RequestHead("GET", "/metrics"));
  if (response.status != 200 || !response.problem.empty()) return std::nullopt;
  Scrape scrape{response.body, {}};
  std::istringstream lines(response.body);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    // The last space is the separator, since a label's value may hold spaces: a{b="c d"} 2 gives
    // the key a{b="c d"} and the value 2.
    const std::size_t space = line.rfind(' ');
    if (space == std::string::npos) return std::nullopt;
    scrape.samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return scrape;
}

std::optional<Scrape> WaitForScrape(std::uint16_t port,
                                    const std::function<bool(const Scrape&)>& wanted,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (int look = 0; look < 10000 && std::chrono::steady_clock::now() < deadline; ++look) {
    std::optional<Scrape> scrape = ScrapeMetrics(port);
    if (scrape && wanted(*scrape)) return scrape;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::string PromtoolCheck(const std::string& text, const std::filesystem::path& directory) {
  const std::filesystem::path file = directory / "scrape.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // promtool opens it.
  std::ofstream(file, std::ios::binary) << text;
  // The path travels as $0, outside the script's text, so the shell does not parse its characters.
  const ProcessResult promtool =
      RunProcess({"sh", "-c", "exec promtool check metrics < \"$0\"", file.string()},
                 std::chrono::seconds(30));
  if (!promtool.started) return "promtool could not be run";
  if (promtool.exitCode != 0) return promtool.out + promtool.err;
  return {};
}

}  // namespace zv::test
