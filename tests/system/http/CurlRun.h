// curl, the command-line client, fetching one URL with the test's arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "tests/system/http/HttpExchange.h"

namespace zv::test {

struct CurlRun {
  ProcessResult run;
  // The response head and body as curl received them; `problem` says if curl wrote nothing.
  HttpResponse response;
};

// Runs `curl -sS -i` with `arguments` (options, then the URL), writing what it receives into a
// file in `directory`, which is read back.
CurlRun RunCurl(const std::vector<std::string>& arguments, const std::filesystem::path& directory);

}  // namespace zv::test
