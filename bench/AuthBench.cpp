// The cost of one password check, for each hash method, for a user of the file with the right
// and a wrong password and for a user that is not in the file:
//   cmake --preset release && cmake --build --preset release && build/release/bench/auth_bench
// The three should cost about the same, so that the time a refusal takes does not tell whether
// the user exists. The hashes are made by the tools, with their default costs.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "auth/Credentials.h"
#include "tests/unit/auth/AuthorizationHeader.h"
#include "tests/unit/auth/HashTools.h"

namespace zv {
namespace {

using test::HashTool;

enum class Who { RightPassword, WrongPassword, UnknownUser };

void BM_Accept(benchmark::State& state, HashTool tool, Who who) {
  const std::string hash = test::MakeHash(tool, "correct horse battery");
  const Result<Credentials> credentials =
      Credentials::FromText("alice:" + hash + "\n", "users.txt");
  if (!credentials.ok()) {
    state.SkipWithError(hash.empty() ? "the hash tool failed" : credentials.problem().c_str());
    return;
  }
  const std::string authorization =
      who == Who::RightPassword   ? test::BasicAuthorization("alice", "correct horse battery")
      : who == Who::WrongPassword ? test::BasicAuthorization("alice", "correct horse batterY")
                                  : test::BasicAuthorization("mallory", "correct horse battery");
  bool accepted = false;
  for (auto _ : state) {
    accepted = credentials.value().Accept(authorization);
    benchmark::DoNotOptimize(accepted);
  }
  state.counters["accepted"] = accepted ? 1 : 0;
}

void RegisterAll() {
  const std::pair<const char*, HashTool> tools[] = {
      {"sha512", HashTool::OpensslSha512},
      {"sha256", HashTool::OpensslSha256},
      {"md5", HashTool::OpensslMd5},
      {"bcrypt", HashTool::HtpasswdBcrypt},
      {"yescrypt", HashTool::MkpasswdYescrypt},
  };
  const std::pair<const char*, Who> whos[] = {
      {"right_password", Who::RightPassword},
      {"wrong_password", Who::WrongPassword},
      {"unknown_user", Who::UnknownUser},
  };
  for (const auto& [toolName, tool] : tools) {
    for (const auto& [whoName, who] : whos) {
      benchmark::RegisterBenchmark((std::string("BM_Accept/") + toolName + "/" + whoName).c_str(),
                                   BM_Accept, tool, who)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace zv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zv::RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
