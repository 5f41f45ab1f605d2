// How large the load tests are in each build.
#pragma once

#include <chrono>

namespace zv::test {

inline constexpr int kChurnConnections = 1000;

// Every worker holds about 3 MB (its surface, the pixel copy and the JPEG buffer). The
// sanitizer builds run a smaller burst: AddressSanitizer doubles or triples that memory, and
// ThreadSanitizer's slower thread switches stretch the burst several times over.
#if defined(ZV_LOAD_SANITIZED)
inline constexpr int kBurstClients = 200;
#else
inline constexpr int kBurstClients = 500;
#endif

// The soak's length unless ZV_SOAK_SECONDS says otherwise: short enough for every CI run.
inline constexpr std::chrono::seconds kDefaultSoakDuration{20};

// How long anything that should happen soon may take before a test gives up on it: generous,
// because the machine may be busy with other work.
inline constexpr std::chrono::seconds kSettleTimeout{60};

}  // namespace zv::test
