// The fuzz body for the request head: one input, read as the worker reads a request and
// answered as the worker answers it, with every invariant of that path checked. Used by the
// libFuzzer target and by the test that replays the seed corpus.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "http/HttpFeatures.h"
#include "http/RequestReader.h"
#include "http/RequestRoute.h"

#include "core/Error.h"

namespace zv {

// The options the input is answered under, each in turn: no option that changes the answer
// (part stamps only), a snapshot path with CORS for any origin, and credentials with a
// snapshot path and a named CORS origin.
class RequestHeadCheck {
 public:
  // Fails, with the problem saying why, when the credentials cannot be loaded.
  static Result<std::unique_ptr<RequestHeadCheck>> Make();

  struct Outcome {
    // How reading the head ended once the input was all sent and the client closed.
    RequestEnd end = RequestEnd::Closed;
    // The route under each feature set, in the order of Features().
    std::vector<Route> routes;
    // The first invariant the input broke; empty when none.
    std::string problem;
  };

  [[nodiscard]] Outcome Run(std::span<const std::uint8_t> input) const;
  [[nodiscard]] const std::vector<HttpFeatures>& Features() const { return features_; }

 private:
  explicit RequestHeadCheck(std::vector<HttpFeatures> features);

  std::vector<HttpFeatures> features_;
};

}  // namespace zv
