/*
 * Runs curl as a child process and turns the file it saved into an HttpResponse.
 */
#include "tests/system/http/CurlRun.h"

#include <fstream>
#include <iterator>

namespace zv::test {

CurlRun RunCurl(const std::vector<std::string>& arguments, const std::filesystem::path& directory) {
  const std::filesystem::path output = directory / "curl-output";
  std::error_code ignored;
  // Output left by an earlier run in this directory would otherwise pass for this run's answer.
  std::filesystem::remove(output, ignored);
  std::vector<std::string> argv{"curl", "-sS", "-i", "--max-time", "60", "-o", output.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  CurlRun curl;
  // Longer than curl's own 60 seconds, so curl can report a slow transfer itself.
  curl.run = RunProcess(argv, std::chrono::seconds(90));
  std::ifstream in(output, std::ios::binary);
  if (!in) {
    curl.response.problem = "curl wrote nothing";
    return curl;
  }
  const std::string received{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  curl.response = ParseResponse(received);
  return curl;
}

}  // namespace zv::test
