// The libFuzzer entry: each input is read as a request head and answered as the worker would,
// and any broken invariant ends the run with the reason, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "fuzz/RequestHeadCheck.h"

namespace {

const zv::RequestHeadCheck& Check() {
  static const std::unique_ptr<zv::RequestHeadCheck> check = [] {
    zv::Result<std::unique_ptr<zv::RequestHeadCheck>> made = zv::RequestHeadCheck::Make();
    if (!made.ok()) {
      std::fprintf(stderr, "cannot set up the request head check: %s\n", made.problem().c_str());
      std::abort();
    }
    return std::move(made.value());
  }();
  return *check;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zv::RequestHeadCheck::Outcome outcome = Check().Run(std::span(data, size));
  if (!outcome.problem.empty()) {
    std::fprintf(stderr, "broken invariant: %s\n", outcome.problem.c_str());
    std::abort();
  }
  return 0;
}
