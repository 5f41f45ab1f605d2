/*
 * Runs ConstantTimeEqual over a table of string pairs and checks that it answers true only when
 * both length and bytes agree; how long it takes is not measured.
 */
#include <gtest/gtest.h>

#include <string>

#include "auth/ConstantTimeEqual.h"

namespace zv::test {
namespace {

struct EqualCase {
  std::string_view a;
  std::string_view b;
  bool equal;
};

TEST(ConstantTimeEqualTest, EqualOnlyWhenEveryByteIs) {
  const EqualCase cases[] = {
      {"", "", true},
      {"$6$salt$hash", "$6$salt$hash", true},
      {"$6$salt$hash", "$6$salt$hasH", false},  // the last byte differs
      {"$6$salt$hash", "%6$salt$hash", false},  // the first
      {"$6$salt$hash", "$6$salt$has", false},   // a prefix
      {"$6$salt$has", "$6$salt$hash", false},
      {"", "x", false},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},  // past a NUL
      {std::string_view("a\0b", 3), "a", false},
      {"\x80", "\x00", false},
  };
  for (const EqualCase& c : cases) {
    // The views are copied by their length, so the trace keeps what follows a NUL byte.
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace zv::test
