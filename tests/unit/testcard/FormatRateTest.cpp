#include "testcard/FormatRate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zv {
namespace {

struct RateCase {
  std::int32_t bytesPerSec;
  const char* text;
};

class FormatRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(FormatRateTest, RoundsEachStepHalfUpFromTheOneBefore) {
  EXPECT_EQ(FormatRate(GetParam().bytesPerSec), GetParam().text);
}

// Each unit's last value and the first value that rounds into the next unit; the largest rate
// would overflow 32 bits when the half unit is added.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, FormatRateTest,
    testing::Values(RateCase{0, "0 octets/s"}, RateCase{1023, "1023 octets/s"},
                    RateCase{1024, "1 Kb/s"}, RateCase{1535, "1 Kb/s"}, RateCase{1536, "2 Kb/s"},
                    RateCase{1024 * 1024 - 513, "1023 Kb/s"}, RateCase{1024 * 1024 - 512, "1 Mb/s"},
                    RateCase{1536 * 1024 - 1, "2 Mb/s"},
                    RateCase{(1024 * 1024 - 512) * 1024 - 513, "1023 Mb/s"},
                    RateCase{(1024 * 1024 - 512) * 1024 - 512, "1 Gb/s"},
                    RateCase{2147483647, "2 Gb/s"}, RateCase{-5, "-5 octets/s"},
                    RateCase{-2147483647 - 1, "-2147483648 octets/s"}));

}  // namespace
}  // namespace zv
