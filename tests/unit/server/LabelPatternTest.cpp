/*
 * Vets camera label patterns and expands them. A good pattern must draw no complaint from
 * LabelPatternProblem and give the exact text from ExpandLabel; a bad one is only put to
 * LabelPatternProblem, which must return a value for it.
 */
#include "server/LabelPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

struct Expansion {
  const char* pattern;
  int number;
  std::uint16_t port;
  const char* text;
};

TEST(LabelPattern, EachCameraPutsInItsNumberAndPort) {
  for (const Expansion& e : {
           Expansion{"", 1, 8082, ""},
           Expansion{"CAM %n", 1, 8082, "CAM 1"},
           Expansion{"CAM %n", 1000, 9081, "CAM 1000"},
           Expansion{"%p", 7, 65535, "65535"},
           Expansion{"%n:%p %n", 12, 8093, "12:8093 12"},
           Expansion{"100%% %n%%", 3, 1, "100% 3%"},
           // Escapes are read left to right: "%%n" is a percent sign and an n.
           Expansion{"%%n %%%n", 5, 2, "%n %5"},
           Expansion{"no escape", 9, 9, "no escape"},
       }) {
    SCOPED_TRACE(e.pattern);
    EXPECT_FALSE(LabelPatternProblem(e.pattern).has_value());
    EXPECT_EQ(ExpandLabel(e.pattern, e.number, e.port), e.text);
  }
}

// Escapes are case-sensitive, so "%N" is refused though "%n" is good. "%%%" fails because its
// first two signs pair up and leave the third with nothing after it.
TEST(LabelPattern, RefusesWhatCannotBeDrawnOrIsNoEscape) {
  for (const char* pattern :
       {"%", "CAM %", "%x", "%N", "% n", "tab\there", "\x7f", "Cam\xc3\xa9ra", "%%%"}) {
    SCOPED_TRACE(pattern);
    EXPECT_TRUE(LabelPatternProblem(pattern).has_value());
  }
}

}  // namespace
}  // namespace zv
