// The random choices of one connection's faults: a SplitMix64 sequence started from the run's
// seed, the camera and the connection's order on it, so that a run with the same seed makes the
// same choices on every system (the standard library's distributions differ between them, so
// none is used).
#pragma once

#include <cstdint>

namespace zv {

class FaultRandom {
 public:
  FaultRandom(std::uint64_t seed, std::uint64_t camera, std::uint64_t order)
      : state_(Mix(Mix(seed ^ Mix(camera + kGamma)) ^ Mix(order + 2 * kGamma))) {}

  std::uint64_t Next() {
    state_ += kGamma;
    return Mix(state_);
  }

  // Uniform in [0, 1), from the top 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // True with probability `p` (0 never, 1 always).
  bool Chance(double p) { return Uniform() < p; }

  // Uniform in [0, n), n > 0, without the bias of a remainder (Lemire's multiply and shift).
  std::uint64_t Below(std::uint64_t n) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(Next()) * n) >> 64);
  }

 private:
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15u;

  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace zv
