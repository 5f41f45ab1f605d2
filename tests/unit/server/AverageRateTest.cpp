#include "server/AverageRate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace zv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct RateCase {
  std::int64_t byteTotal;
  std::chrono::steady_clock::duration elapsed;
  std::int64_t bytesPerSec;
};

void PrintTo(const RateCase& rateCase, std::ostream* out) {
  *out << rateCase.byteTotal << " bytes in "
       << std::chrono::duration_cast<milliseconds>(rateCase.elapsed).count() << " ms";
}

class AverageRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(AverageRateTest, DividesByTheWholeSecondsPassed) {
  EXPECT_EQ(AverageRate(GetParam().byteTotal, GetParam().elapsed), GetParam().bytesPerSec);
}

// Nothing during the first second; then the total over the whole seconds, never over the exact
// time, each second's last instant and the next one's first; a remainder is dropped; totals
// beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Seconds, AverageRateTest,
    testing::Values(RateCase{0, seconds(0), 0}, RateCase{5'000'000, milliseconds(999), 0},
                    RateCase{5'000'000, seconds(1), 5'000'000},
                    RateCase{5'000'000, milliseconds(1999), 5'000'000},
                    RateCase{5'000'000, seconds(2), 2'500'000},
                    RateCase{6'000'000, milliseconds(2999), 3'000'000},
                    RateCase{6'000'000, milliseconds(3001), 2'000'000}, RateCase{10, seconds(3), 3},
                    RateCase{2, seconds(3), 0},
                    RateCase{3'000'000'000'000, seconds(600), 5'000'000'000},
                    RateCase{0, seconds(10), 0}),
    [](const testing::TestParamInfo<RateCase>& info) {
      return std::to_string(info.param.byteTotal) + "BytesIn" +
             std::to_string(std::chrono::duration_cast<milliseconds>(info.param.elapsed).count()) +
             "ms";
    });

}  // namespace
}  // namespace zv
